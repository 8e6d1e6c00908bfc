#pragma once
// Hands a URL to the desktop's default handler for its scheme, without waiting for it.
#include <functional>
#include <string>
#include <string_view>

namespace lumora::opener {

using Launcher = std::function<void(const std::string& url)>;

// The GLib way: g_app_info_launch_default_for_uri_async. Main thread.
void launch_default_handler(const std::string& url);

// The link-click script, added to every page.
extern const std::string_view link_click_js;

}  // namespace lumora::opener
