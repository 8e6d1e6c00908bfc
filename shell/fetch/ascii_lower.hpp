#pragma once
// Old home of ascii_lower, now in shell/core/ascii.hpp with the other text helpers; include
// that instead. This forward keeps code written against the old path building.
#include "shell/core/ascii.hpp"

namespace lumora::fetch {
using lumora::ascii_lower;
}  // namespace lumora::fetch
