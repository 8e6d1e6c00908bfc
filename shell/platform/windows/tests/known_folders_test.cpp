// Where the data folder and scratch folders go on Windows: the user's local application-data
// folder and temporary folder, as the system names them for this user.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "shell/platform/data_folder.hpp"
#include "shell/platform/temp_dir.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora::platform {
namespace {

namespace fs = std::filesystem;

// Windows paths ignore case, and the sources compared here may spell the same folder differently.
std::wstring lower(std::wstring s) {
  std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return towlower(c); });
  return s;
}

std::wstring environment(const wchar_t* name) {
  wchar_t buffer[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(name, buffer, MAX_PATH);
  // On success the count leaves out the terminator. A variable that is unset or too long for the
  // buffer gives an empty string.
  return n && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

TEST(KnownFolders, TheDataFolderLivesInTheUsersLocalApplicationData) {
  auto base = user_data_base();
  ASSERT_TRUE(base.ok()) << base.error();
  EXPECT_TRUE(fs::is_directory(*base));
  // The profile's own folder: %USERPROFILE%\AppData\Local, as the environment also says.
  EXPECT_EQ(lower(base->native()), lower(environment(L"LOCALAPPDATA")));
  EXPECT_EQ(lower(base->native()), lower(environment(L"USERPROFILE") + L"\\AppData\\Local"));

  const fs::path folder = *base / "lumora.desktop-test" / "nested";
  // Clears what an interrupted run may have left, so the call below has to create both levels.
  fs::remove_all(folder.parent_path());
  ASSERT_TRUE(create_private_folder(folder).ok());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(create_private_folder(folder).ok()) << "an existing folder is fine";
  fs::remove_all(folder.parent_path());
}

TEST(KnownFolders, ScratchFoldersLiveInTheUsersTemporaryFolder) {
  auto dir = make_private_temp_dir("Lumora-0.2.0-updater-");
  ASSERT_TRUE(dir.ok()) << dir.error();
  wchar_t buffer[MAX_PATH + 1];
  // GetTempPathW and the GetTempPath2W that the code prefers agree for ordinary users; they differ
  // for SYSTEM processes.
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  fs::path temp = fs::path(std::wstring(buffer, n)).lexically_normal();
  // The system's path ends in a backslash and parent_path() doesn't, so one is added before
  // comparing.
  EXPECT_EQ(lower(dir->parent_path().native() + L"\\"), lower(temp.native()));
  EXPECT_EQ(lower(temp.native()), lower(environment(L"TEMP") + L"\\"));
  EXPECT_TRUE(dir->filename().string().starts_with("Lumora-0.2.0-updater-"));
  // Six random characters follow the prefix: 21 + 6 = 27.
  EXPECT_EQ(dir->filename().string().size(), std::string("Lumora-0.2.0-updater-").size() + 6);
  fs::remove_all(*dir);
}

}  // namespace
}  // namespace lumora::platform
