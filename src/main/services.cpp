#include "src/main/services.hpp"

#include "lumora/config.hpp"

namespace lumora::app {

Result<void> register_services(ServiceContext& ctx) {
  // In this order: update client, process (exit, restart), link opener, native fetch.
  (void)ctx;
  return {};
}

}  // namespace lumora::app
