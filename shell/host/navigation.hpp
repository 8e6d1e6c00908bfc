#pragma once
// Where a window's web view may go: one decision for both backends, made before any request
// of the navigation leaves.
#include <string_view>

namespace lumora::host {

enum class NavigationTarget {
  top_document,  // the window's own page
  frame,         // a frame inside it (the embedded players)
  new_window,    // target="_blank", window.open
};

struct Navigation {
  std::string_view uri;
  NavigationTarget target = NavigationTarget::top_document;
  bool app_pages_only = false;  // the window's WindowOptions::app_pages_only
  bool user_gesture = false;    // started by a click or a key, not by a script alone
  bool closing = false;         // the window is leaving its page to close (about:blank only)
};

enum class NavigationVerdict {
  allow,
  refuse,
  hand_to_opener,  // refused here; the system browser may take it under the opener's rules
};

NavigationVerdict decide_navigation(const Navigation& navigation);

}  // namespace lumora::host
