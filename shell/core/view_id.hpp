#pragma once
// Names one web view for as long as it lives: the host hands it out, the bridge keeps each
// view's handles and channels under it.
#include <cstdint>

namespace lumora {

using ViewId = std::uint64_t;

}  // namespace lumora
