/*
 * Covers the rules that decide whether an archive entry may be written, and where. entry_path
 * turns a raw name into a relative path or refuses it, entry_key turns that path into a key under
 * which clashing names are equal, and is_link_entry spots links from the entry's attributes. The
 * rules are Windows ones, such as backslash separators and device names, and they hold on
 * whichever system runs the tests.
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
  // Backslashes become slashes, and empty or `.` components are dropped, so `./a//b/./c` becomes
  // `a/b/c`. A `..` component is refused even where it would stay inside, as in `a/..`, but `a..b`
  // is an ordinary name.
  const Case cases[] = {
      {"setup.exe", "setup.exe"},
      {"dir/setup.exe", "dir/setup.exe"},
      {"dir\\setup.exe", "dir/setup.exe"},
      {"./a//b/./c", "a/b/c"},
      {"dir/", "dir"},
      {"a..b/c", "a..b/c"},
      {".hidden/x", ".hidden/x"},
      {"console.exe", "console.exe"},
      {"com10.txt", "com10.txt"},
      {"lpt.txt", "lpt.txt"},
      {"nul_/x", "nul_/x"},
      {"dir/CONFIG.sys", "dir/CONFIG.sys"},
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
      // Windows drops a trailing dot or space: these would name another file than written.
      {"a..b/c..", nullptr},
      {".. /x.exe", nullptr},
      {"... /x.exe", nullptr},
      {"setup.exe.", nullptr},
      {"setup.exe ", nullptr},
      {"dir./setup.exe", nullptr},
      // Reserved device names, in any case, with any extension, in any component.
      {"CON", nullptr},
      {"con.txt", nullptr},
      {"NUL.exe", nullptr},
      {"dir/nul.tar.gz", nullptr},
      {"COM1.txt", nullptr},
      {"lpt9", nullptr},
      {"com0", nullptr},
      {"Aux/setup.exe", nullptr},
      {"prn.", nullptr},
      {"CON .txt", nullptr},
      {"CONIN$", nullptr},
      {"conout$.log", nullptr},
      {"COM\xc2\xb9.txt", nullptr},
  };
  for (const Case& c : cases) {
    auto p = entry_path(c.name);
    if (!c.relative) {
      EXPECT_FALSE(p.ok()) << c.name;
      continue;
    }
    EXPECT_TRUE(p.ok()) << c.name << ": " << p.error();
    if (!p.ok()) continue;
    EXPECT_EQ(p->relative, c.relative) << c.name;
  }
}

TEST(ZipEntryRules, NamesThatMeanTheSameFile) {
  // Dereferences the path without a check, so it must be given names that entry_path accepts.
  const auto key = [](const char* name) { return entry_key(*entry_path(name)); };
  EXPECT_EQ(key("Setup.EXE"), key("setup.exe"));
  EXPECT_EQ(key("dir\\a"), key("DIR/a"));
  EXPECT_EQ(key("./a"), key("a"));
  EXPECT_NE(key("a"), key("b"));
}

TEST(ZipEntryRules, LinksByTheirUnixMode) {
  // These are the ZIP codes for the system that made the entry; they say how its external
  // attributes are to be read.
  constexpr std::uint8_t kUnix = 3, kDos = 0;
  // The Unix mode sits in the upper 16 bits. Type bits 0120000 mean a symbolic link, 0100000 a
  // regular file and 0040000 a directory.
  EXPECT_TRUE(is_link_entry(kUnix, 0120777u << 16));
  EXPECT_FALSE(is_link_entry(kUnix, 0100644u << 16));
  EXPECT_FALSE(is_link_entry(kUnix, 0040755u << 16));
  // The same bits from a DOS entry are not a Unix mode, so they must not count as a link.
  EXPECT_FALSE(is_link_entry(kDos, 0120777u << 16));
}

}  // namespace
}  // namespace lumora::updater
