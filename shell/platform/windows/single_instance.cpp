#include "shell/platform/single_instance.hpp"

namespace lumora::platform {

namespace {
class UnheldClaim final : public InstanceClaim {};
}  // namespace

// Not kept yet on Windows (a named mutex and a message to the running window will): every
// launch runs.
Result<std::unique_ptr<InstanceClaim>> claim_instance(const std::filesystem::path&,
                                                      std::function<void()>) {
  return std::unique_ptr<InstanceClaim>(new UnheldClaim);
}

}  // namespace lumora::platform
