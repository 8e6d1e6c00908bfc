#pragma once
// How the opener hands an allowed URL on (platform::open_with_default_handler in the
// program, a recorder in tests), and the link-click script it adds to every page.
#include <functional>
#include <string>
#include <string_view>

namespace lumora::opener {

using Launcher = std::function<void(const std::string& url)>;

// The link-click script, added to every page.
extern const std::string_view link_click_js;

}  // namespace lumora::opener
