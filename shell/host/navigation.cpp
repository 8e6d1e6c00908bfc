// The main window stays on the app's own pages and a link the user follows out of it goes to
// the system browser; auxiliary windows show https pages and the app's; frames show https
// content,
// including the documents a player makes for itself (about:srcdoc, data:, blob:). No page
// opens a window of its own, and nothing else (file:, javascript:, other programs' schemes)
// is loaded anywhere. Plain http is no web page here: everything this program talks to is https,
// and a page named by outside input must not reach a device of the member's network.
#include "shell/host/navigation.hpp"

#include "shell/core/ascii.hpp"
#include "shell/host/app_uri.hpp"

namespace lumora::host {

namespace {

bool is_web_page(std::string_view uri) {
  return istarts_with(uri, "https://") || uri == "about:blank";
}

bool is_frame_content(std::string_view uri) {
  return is_web_page(uri) || is_app_uri(uri) || uri == "about:srcdoc" ||
         istarts_with(uri, "data:") || istarts_with(uri, "blob:");
}

NavigationVerdict refuse_or_hand_over(const Navigation& n) {
  return n.app_pages_only && n.user_gesture ? NavigationVerdict::hand_to_opener
                                            : NavigationVerdict::refuse;
}

}  // namespace

NavigationVerdict decide_navigation(const Navigation& n) {
  if (n.closing) {
    return n.target == NavigationTarget::top_document && n.uri == "about:blank"
               ? NavigationVerdict::allow
               : NavigationVerdict::refuse;
  }
  switch (n.target) {
    case NavigationTarget::new_window:
      return refuse_or_hand_over(n);
    case NavigationTarget::frame:
      return is_frame_content(n.uri) ? NavigationVerdict::allow : NavigationVerdict::refuse;
    case NavigationTarget::top_document:
      if (is_app_uri(n.uri)) return NavigationVerdict::allow;
      if (n.app_pages_only) return refuse_or_hand_over(n);
      return is_web_page(n.uri) ? NavigationVerdict::allow : NavigationVerdict::refuse;
  }
  return NavigationVerdict::refuse;
}

}  // namespace lumora::host
