#include "shell/platform/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/platform/path_text.hpp"

namespace lumora::platform {
namespace {

namespace fs = std::filesystem;

TEST(TempDir, EachCallMakesANewFolderOnlyThisUserReaches) {
  auto a = make_private_temp_dir("lumora-test-");
  auto b = make_private_temp_dir("lumora-test-");
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(fs::is_directory(*a));
  // The same folder, however the system spells it (Windows ends it with a separator).
  EXPECT_EQ((a->parent_path() / "").lexically_normal(),
            (fs::temp_directory_path() / "").lexically_normal());
  EXPECT_TRUE(a->filename().string().starts_with("lumora-test-"));
#ifndef _WIN32
  EXPECT_EQ(fs::status(*a).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
  fs::remove_all(*a);
  fs::remove_all(*b);
}

// Names a member's folders can have, from UTF-8 text to the system's path and back, through a
// folder and a file really made under them.
TEST(TempDir, NamesOutsideTheAnsiCodePageSurviveAsText) {
  const std::pair<const char*, const wchar_t*> names[] = {
      {"João", L"João"}, {"Łukasz", L"Łukasz"}, {"田中", L"田中"}};
  for (auto [name, wide_name] : names) {
    SCOPED_TRACE(name);
    auto dir = make_private_temp_dir(std::string(name) + "-");
    ASSERT_TRUE(dir.ok()) << dir.error();
    const std::string text = path_text(*dir);
    EXPECT_TRUE(path_text(dir->filename()).starts_with(name)) << text;
    EXPECT_EQ(text_path(text), *dir);
    const fs::path file = text_path(text + "/" + name + ".exe");
    std::ofstream(file, std::ios::binary) << "MZ";
    EXPECT_TRUE(fs::is_regular_file(file)) << path_text(file);
#ifdef _WIN32
    EXPECT_EQ(dir->filename().native().substr(0, std::wcslen(wide_name)), wide_name);
#else
    (void)wide_name;
#endif
    fs::remove_all(*dir);
  }
}

}  // namespace
}  // namespace lumora::platform
