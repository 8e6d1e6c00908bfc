#pragma once
// openExternal on the bridge.
#include "shell/bridge/bridge.hpp"
#include "shell/opener/opener.hpp"

namespace lumora::opener {

void register_operations(bridge::Registry& registry, Launcher launch);

}  // namespace lumora::opener
