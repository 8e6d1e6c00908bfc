#include "shell/platform/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace lumora::platform
