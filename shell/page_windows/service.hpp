#pragma once
// listWindows, closeWindow and openWebviewWindow on the bridge. Main thread.
#include "shell/bridge/bridge.hpp"
#include "shell/host/host.hpp"

namespace lumora::page_windows {

void register_operations(bridge::Registry& registry, host::Host& host);

}  // namespace lumora::page_windows
