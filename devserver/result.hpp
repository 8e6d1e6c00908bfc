#pragma once
// The project's Result type (a value, or the failure's message string).
#include "../shell/core/result.hpp"

namespace lumora::devserver {
using lumora::fail;
using lumora::Result;
}  // namespace lumora::devserver
