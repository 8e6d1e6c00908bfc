/*
 * Gives the native operations compile-time names, so that C++ code can refer to one by a checked
 * identifier instead of a string literal; each identifier is spelled like its text.
 */
#pragma once
// Generated from shell/bridge/operations.json by scripts/bridge-operations.mjs: edit the list,
// not this file.
#include "shell/bridge/bridge.hpp"

namespace lumora::bridge::op {

// A constant here only names an operation: a call succeeds once a handler is registered under that
// name. Being inline, each has one definition shared by the files that include it.
inline constexpr OperationName startRequest{"startRequest"};
inline constexpr OperationName sendRequest{"sendRequest"};
inline constexpr OperationName readBodyChunk{"readBodyChunk"};
inline constexpr OperationName cancelRequest{"cancelRequest"};
inline constexpr OperationName cancelBody{"cancelBody"};
inline constexpr OperationName closeHandle{"closeHandle"};
inline constexpr OperationName checkForUpdate{"checkForUpdate"};
inline constexpr OperationName downloadUpdate{"downloadUpdate"};
inline constexpr OperationName installUpdate{"installUpdate"};
inline constexpr OperationName downloadAndInstallUpdate{"downloadAndInstallUpdate"};
inline constexpr OperationName openWebviewWindow{"openWebviewWindow"};
inline constexpr OperationName closeWindow{"closeWindow"};
inline constexpr OperationName listWindows{"listWindows"};
inline constexpr OperationName openExternal{"openExternal"};
inline constexpr OperationName exitApp{"exitApp"};
inline constexpr OperationName restartApp{"restartApp"};

}  // namespace lumora::bridge::op
