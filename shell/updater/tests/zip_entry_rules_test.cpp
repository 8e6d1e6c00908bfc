/*
 * Runs tables of entry names and mode bits through entry_path and is_link_entry, with no archive
 * or disk involved. An accepted name is compared with its normalised form, and a refused one only
 * has to fail, whatever the message.
 */
#include "shell/updater/zip_entry_rules.hpp"

#include <gtest/gtest.h>

namespace lumora::updater {
namespace {

TEST(ZipEntryRules, PathsThatStayInside) {
  struct Case {
    const char* name;
    const char* relative;  // nullptr: refused
  };
  // Dots inside a part are plain characters, so "a..b/c.." passes, while "a/.." is refused
  // although it would not climb above its start.
  const Case cases[] = {
      {"setup.exe", "setup.exe"},
      {"dir/setup.exe", "dir/setup.exe"},
      {"dir\\setup.exe", "dir/setup.exe"},
      {"./a//b/./c", "a/b/c"},
      {"dir/", "dir"},
      {"a..b/c..", "a..b/c.."},
      {"/etc/passwd", nullptr},
      {"\\Windows\\x.exe", nullptr},
      {"C:/Windows/x.exe", nullptr},
      {"C:x.exe", nullptr},
      {"x.exe:stream", nullptr},
      {"../x.exe", nullptr},
      {"a/../../x.exe", nullptr},
      {"a\\..\\..\\x.exe", nullptr},
      {"a/..", nullptr},
      {"..", nullptr},
      {"", nullptr},
      {"./", nullptr},
  };
  for (const Case& c : cases) {
    auto p = entry_path(c.name);
    if (!c.relative) {
      EXPECT_FALSE(p.ok()) << c.name;
      continue;
    }
    ASSERT_TRUE(p.ok()) << c.name << ": " << p.error();
    EXPECT_EQ(p->relative, c.relative) << c.name;
  }
}

TEST(ZipEntryRules, LinksByTheirUnixMode) {
  constexpr std::uint8_t kUnix = 3, kDos = 0;
  EXPECT_TRUE(is_link_entry(kUnix, 0120777u << 16));
  EXPECT_FALSE(is_link_entry(kUnix, 0100644u << 16));
  EXPECT_FALSE(is_link_entry(kUnix, 0040755u << 16));
  // The same mode bits under another system's number are not read as a Unix mode.
  EXPECT_FALSE(is_link_entry(kDos, 0120777u << 16));
}

}  // namespace
}  // namespace lumora::updater
