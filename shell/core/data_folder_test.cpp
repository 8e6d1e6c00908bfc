/*
 * Checks which base folder data_folder_path picks, without touching the environment or the disk.
 */
#include "shell/core/data_folder.hpp"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(DataFolder, FollowsTheXdgRule) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;  // nullptr: a failure
  };
  // An empty string isn't an absolute path, so it gives the same result as an unset variable.
  const Case cases[] = {
      {"/data", "/home/u", "/data/lumora.desktop"},
      {nullptr, "/home/u", "/home/u/.local/share/lumora.desktop"},
      {"relative/dir", "/home/u", "/home/u/.local/share/lumora.desktop"},  // XDG: ignored
      {"", "/home/u", "/home/u/.local/share/lumora.desktop"},
      {nullptr, nullptr, nullptr},
      {nullptr, "relative", nullptr},
  };
  for (const Case& c : cases) {
    auto path = data_folder_path(c.xdg, c.home, "lumora.desktop");
    if (c.expected) {
      // ASSERT stops the test here, because reading the path of a failed result would throw.
      ASSERT_TRUE(path.ok());
      EXPECT_EQ(path->string(), c.expected);
    } else {
      EXPECT_FALSE(path.ok());
    }
  }
}

}  // namespace
}  // namespace lumora
