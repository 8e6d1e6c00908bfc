/*
 * Checks the choice of data folder from plain strings, so the tests neither read nor change the
 * real environment.
 */
#include "shell/platform/posix/xdg.hpp"

#include <gtest/gtest.h>

namespace lumora::platform::posix {
namespace {

TEST(XdgDataBase, FollowsTheXdgRule) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;  // nullptr: a failure
  };
  // An empty or relative XDG value falls back to home, and a relative home is a failure, just like
  // none.
  const Case cases[] = {
      {"/data", "/home/u", "/data"},
      {nullptr, "/home/u", "/home/u/.local/share"},
      {"relative/dir", "/home/u", "/home/u/.local/share"},  // XDG: ignored
      {"", "/home/u", "/home/u/.local/share"},
      {nullptr, nullptr, nullptr},
      {nullptr, "relative", nullptr},
  };
  for (const Case& c : cases) {
    auto path = xdg_data_base(c.xdg, c.home);
    if (c.expected) {
      // Stops here on a failure, since the next line reads the path out of the result.
      ASSERT_TRUE(path.ok());
      EXPECT_EQ(path->string(), c.expected);
    } else {
      EXPECT_FALSE(path.ok());
    }
  }
}

}  // namespace
}  // namespace lumora::platform::posix
