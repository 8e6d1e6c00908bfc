/*
 * Pins decide_navigation down with two tables in which each row is one navigation and the verdict
 * it must get. The first test runs its rows with closing false, over top documents, frames and new
 * windows; the second runs its own with closing true. A row's address goes through on_app_origin,
 * then into a Navigation together with the row's flags. Rows share no state, so their order
 * carries no meaning.
 */
#include "shell/host/navigation.hpp"

#include <gtest/gtest.h>

#include "shell/host/app_uri_testing.hpp"

namespace lumora::host {
namespace {

constexpr auto top = NavigationTarget::top_document;
constexpr auto frame = NavigationTarget::frame;
constexpr auto popup = NavigationTarget::new_window;
constexpr auto allow = NavigationVerdict::allow;
constexpr auto refuse = NavigationVerdict::refuse;
constexpr auto opener = NavigationVerdict::hand_to_opener;

// Closing isn't a column: each test sets it for its whole table.
struct Case {
  const char* uri;
  NavigationTarget target;
  bool main;  // an app_pages_only window
  bool gesture;
  NavigationVerdict verdict;
};

TEST(Navigation, OneRuleForEveryWindowAndFrame) {
  const Case cases[] = {
      // The main window's own document stays on the app's pages.
      {"lumora://app/index.html", top, true, false, allow},
      {"lumora://app/", top, true, true, allow},
      {"https://remote.example/", top, true, false, refuse},  // location = ... from a script
      {"https://remote.example/", top, true, true, opener},   // a link the user followed
      {"http://remote.example/", top, true, true, opener},    // the opener's rules decide
      {"http://remote.example/", top, true, false, refuse},
      {"mailto:a@b.example", top, true, true, opener},
      {"about:blank", top, true, false, refuse},
      {"lumora://app:1/", top, true, false, refuse},
      {"file:///etc/passwd", top, true, false, refuse},
      // Frames of any window: web content, including what a player makes for itself.
      {"https://player.kick.example/embed", frame, true, false, allow},
      {"http://192.168.1.1/cgi-bin/reboot?confirm=1", frame, true, false, refuse},
      {"HTTP://127.0.0.1:47802/embed", frame, false, false, refuse},
      {"about:srcdoc", frame, true, false, allow},
      {"about:blank", frame, true, false, allow},
      {"data:text/html,<p>", frame, true, false, allow},
      {"blob:https://player.kick.example/1b2c", frame, true, false, allow},
      {"lumora://app/index.html", frame, false, false, allow},
      {"file:///C:/Windows/win.ini", frame, true, true, refuse},
      {"javascript:alert(1)", frame, true, true, refuse},
      {"ms-settings:privacy", frame, true, true, refuse},
      // Auxiliary windows (the Kick sign-in) show https pages and the app's own.
      {"https://kick.example/oauth", top, false, false, allow},
      {"HTTPS://kick.example/oauth", top, false, false, allow},
      {"about:blank", top, false, false, allow},
      {"lumora://app/kick/done", top, false, false, allow},
      {"http://kick.example/oauth", top, false, true, refuse},
      {"data:text/html,<p>", top, false, true, refuse},
      {"file:///etc/passwd", top, false, true, refuse},
      {"mailto:a@b.example", top, false, true, refuse},
      // No page opens a window; from the main window a click goes to the system browser.
      {"https://remote.example/", popup, true, true, opener},
      {"https://remote.example/", popup, true, false, refuse},
      {"https://remote.example/", popup, false, true, refuse},
      {"lumora://app/index.html", popup, true, false, refuse},
  };
  for (const Case& c : cases) {
    // Navigation keeps only a view of the address, so the string needs a name that lives until the
    // verdict is in.
    const std::string uri = testing::on_app_origin(c.uri);
    Navigation n{uri, c.target, c.main, c.gesture, false};
    // EXPECT lets the remaining rows run after a mismatch. The target is printed as its number
    // because a scoped enum has no stream output of its own.
    EXPECT_EQ(decide_navigation(n), c.verdict) << c.uri << " target " << static_cast<int>(c.target)
                                               << " main " << c.main << " gesture " << c.gesture;
  }
}

// Closing overrules the ordinary verdicts in both directions. In the main window about:blank turns
// from refused to allowed and the app's index page from allowed to refused; a frame's about:blank,
// allowed above, is refused here.
TEST(Navigation, AClosingWindowMayOnlyLeaveForABlankPage) {
  const Case cases[] = {
      {"about:blank", top, true, false, allow},
      {"about:blank", top, false, false, allow},
      {"lumora://app/index.html", top, true, false, refuse},
      {"https://kick.example/", top, false, true, refuse},
      {"about:blank", frame, true, false, refuse},
      {"https://player.kick.example/", frame, true, false, refuse},
  };
  for (const Case& c : cases) {
    const std::string uri = testing::on_app_origin(c.uri);
    // The final true is closing, the one input the rows don't carry.
    Navigation n{uri, c.target, c.main, c.gesture, true};
    EXPECT_EQ(decide_navigation(n), c.verdict) << c.uri;
  }
}

}  // namespace
}  // namespace lumora::host
