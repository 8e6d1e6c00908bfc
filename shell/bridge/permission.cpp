/*
 * Decides whether a native call may go ahead by testing the window, then the frame, then the page,
 * and the first test that fails words the refusal. The page test rests on host::is_app_uri;
 * origin_of only supplies text for its message.
 */
#include "shell/bridge/permission.hpp"

#include <algorithm>
#include <cctype>

#include "shell/core/ascii.hpp"
#include "shell/host/app_uri.hpp"

namespace lumora::bridge {

std::string origin_of(std::string_view uri) {
  size_t colon = uri.find("://");
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string_view scheme = uri.substr(0, colon);
  // The unsigned char parameter matters: isalnum is undefined for negative char values.
  if (!std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
      })) {
    return {};
  }
  std::string_view rest = uri.substr(colon + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Userinfo is not part of the origin; a page could hide a host behind it.
  if (authority.find('@') != std::string_view::npos || authority.empty()) return {};
  return ascii_lower(std::string(scheme) + "://" + std::string(authority));
}

Result<void> check_permission(const Caller& caller) {
  if (caller.label != kMainWindow) {
    return fail("native calls are not allowed from the window \"" + caller.label + "\"");
  }
  if (!caller.top_frame) return fail("native calls are not allowed from a frame");
  if (!host::is_app_uri(caller.uri)) {
    // Names the origin alone, leaving path and query out of the message; about:blank gives empty
    // parentheses.
    return fail("native calls are not allowed from this page (" + origin_of(caller.uri) + ")");
  }
  return {};
}

}  // namespace lumora::bridge
