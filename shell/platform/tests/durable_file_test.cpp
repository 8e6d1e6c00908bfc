// Private folders and files, and whole-file replacement: what the data folder and the cookie
// file rely on.
#include "shell/platform/durable_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "shell/platform/data_folder.hpp"
#include "shell/platform/temp_dir.hpp"

namespace lumora::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh private folder and removes it afterwards, so names() lists only what the
// test and the code under test put there. That is how leftover temporary files show up.
class PrivateFilesTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so no test runs against an empty dir_.
  void SetUp() override {
    auto dir = make_private_temp_dir("lumora-files-");
    ASSERT_TRUE(dir.ok()) << dir.error();
    dir_ = *dir;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps line ends as stored. A file that can't be opened also reads as "", so
  // names() is what shows that a file exists.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
    return out;
  }
  static fs::perms mode(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }

  fs::path dir_;
};

// One name is saved three times: small, 1 MiB, then empty. The last save would show old bytes if
// the file were overwritten in place without being cut short.
TEST_F(PrivateFilesTest, ReplacementIsWholePrivateAndLeavesNothingBehind) {
  const fs::path file = dir_ / ".cookies";
  const std::string big(1 << 20, 'x');
  for (const std::string& content : {std::string("[]"), big, std::string()}) {
    auto saved = replace_file_durably(file, content);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(read(file), content);
    // Checked after each save, so a temporary file left beside the target fails the round that
    // left it.
    EXPECT_EQ(names(), std::set<std::string>{".cookies"});
#ifndef _WIN32
    EXPECT_EQ(mode(file), fs::perms::owner_read | fs::perms::owner_write);
#endif
  }
}

TEST_F(PrivateFilesTest, AFailedReplacementKeepsThePreviousFile) {
  // A folder standing where the file goes: the rename fails after the write succeeded.
  const fs::path blocked = dir_ / "blocked";
  // The inner folder lets the test see that the target's contents survived, not just its name.
  fs::create_directories(blocked / "inside");
  auto saved = replace_file_durably(blocked, "new");
  ASSERT_FALSE(saved.ok());
  // The failed step is named in the message, which tells a late failure (rename) from an early one
  // (create).
  EXPECT_NE(saved.error().find("rename"), std::string::npos) << saved.error();
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  EXPECT_EQ(names(), std::set<std::string>{"blocked"}) << "the temporary file is removed";

  // No folder to write in: nothing is created anywhere.
  auto missing = replace_file_durably(dir_ / "gone" / "file", "new");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("create"), std::string::npos) << missing.error();
}

// Runs the call on a missing file, then on one with content, loose permissions and a stray
// temporary beside it.
TEST_F(PrivateFilesTest, EnsuringAFileCreatesTightensAndSweepsLeftovers) {
  const fs::path file = dir_ / ".cookies";
  ASSERT_TRUE(ensure_private_file(file).ok());
  EXPECT_EQ(read(file), "");

  write(file, "[1]");
  write(dir_ / ".cookies.tmp-a1B2c3", "[");  // a save cut short by a crash
  // Shares the file's name but not the ".tmp-" part, so the sweep has to leave it alone.
  write(dir_ / ".cookies.bak", "kept");
#ifndef _WIN32
  // 0644: the next call must bring it back to 0600 without touching the content.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
#endif
  ASSERT_TRUE(ensure_private_file(file).ok());
  EXPECT_EQ(read(file), "[1]");
  EXPECT_EQ(names(), (std::set<std::string>{".cookies", ".cookies.bak"}));
#ifndef _WIN32
  EXPECT_EQ(mode(file), fs::perms::owner_read | fs::perms::owner_write);
#endif

  fs::create_directories(dir_ / "folder");
  EXPECT_FALSE(ensure_private_file(dir_ / "folder").ok());
}

// Covers a missing folder with a missing parent, an existing folder, and a plain file in the way.
TEST_F(PrivateFilesTest, PrivateFoldersAreMadeOrTightened) {
  const fs::path nested = dir_ / "a" / "lumora.desktop";
  ASSERT_TRUE(create_private_folder(nested).ok());
  EXPECT_TRUE(fs::is_directory(nested));
  ASSERT_TRUE(create_private_folder(nested).ok()) << "an existing folder is fine";
#ifndef _WIN32
  EXPECT_EQ(mode(nested), fs::perms::owner_all);
  // Loosened to 0755, so the next call has to tighten an existing folder to 0700, not merely
  // accept it.
  fs::permissions(nested, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  ASSERT_TRUE(create_private_folder(nested).ok());
  EXPECT_EQ(mode(nested), fs::perms::owner_all);
#endif
  // A plain file can neither stand in for the folder nor be its parent.
  write(dir_ / "plain", "x");
  EXPECT_FALSE(create_private_folder(dir_ / "plain").ok());
  EXPECT_FALSE(create_private_folder(dir_ / "plain" / "sub").ok());
}

}  // namespace
}  // namespace lumora::platform
