#include "shell/platform/launcher.hpp"

#include <gio/gio.h>

namespace lumora::platform {

void open_with_default_handler(const std::string& url) {
  // Fire and forget: the handler's success is not ours to report.
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace lumora::platform
