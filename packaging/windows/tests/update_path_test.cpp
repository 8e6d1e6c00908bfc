// The whole update path as a member meets it: check the club server's manifest, download the
// setup, verify its signature, write it into a new temporary folder, start it the way the
// update client does, and the setup installs and starts the program again with its arguments.
// The test's prefix gives the user a folder outside the ANSI code page's reach for every name
// the path crosses (C:\users\João\...). The club server is the development server, started by
// scripts/test.d/60-windows.sh, which publishes the stand-in setup as version 0.2.0.
#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/platform/data_folder.hpp"
#include "shell/platform/path_text.hpp"
#include "shell/platform/process.hpp"
#include "shell/platform/windows/wide.hpp"
#include "shell/updater/update_client.hpp"

namespace lumora {
namespace {

namespace fs = std::filesystem;

std::string environment(const wchar_t* name) {
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  return n > 0 && n < 32768 ? platform::windows::narrow(std::wstring_view(buffer, n)) : "";
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> read_lines(const fs::path& file) {
  std::istringstream in(read_text(file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool wait_for_file(const fs::path& file) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return fs::exists(file);
}

TEST(UpdatePath, DownloadVerifyInstallAndRestartUnderAUserFolderOutsideTheCodePage) {
  const std::string club = environment(L"LUMORA_UPDATE_TEST_CLUB");
  if (club.empty()) GTEST_SKIP() << "no club server (scripts/test.d/60-windows.sh starts one)";
  const std::string temp = environment(L"TEMP");
  ASSERT_NE(temp.find("João"), std::string::npos) << "the prefix's user folder: " << temp;
  auto base = platform::user_data_base();
  ASSERT_TRUE(base.ok()) << base.error();
  ASSERT_NE(platform::path_text(*base).find("\\users\\João\\"), std::string::npos)
      << platform::path_text(*base);

  updater::UpdaterConfig config;
  config.endpoints = {club + "/updates/latest.json"};
  config.pubkey = environment(L"LUMORA_UPDATE_TEST_PUBKEY");
  config.current_version = "0.1.5";
  config.product_name = "Lumora";
  config.extra_ca_pem = read_text(platform::text_path(environment(L"LUMORA_UPDATE_TEST_CA")));
  config.program_args = {"--perfil", "ação", "Łukasz 田中", ""};
  auto client = updater::UpdateClient::create(config);
  ASSERT_TRUE(client.ok()) << client.error();

  auto update = (*client)->check();
  ASSERT_TRUE(update.ok()) << update.error();
  ASSERT_TRUE(update->has_value()) << "no update offered";
  EXPECT_EQ((*update)->version, "0.2.0");
  int progress = 0;
  auto bytes = (*client)->download(**update, [&](const updater::DownloadEvent& e) {
    progress += e.kind == updater::DownloadEvent::Kind::Progress;
  });
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_GT(progress, 0);

  const fs::path installed = *base / "Programs" / "Lumora";
  const fs::path record = installed / "started-with.txt";
  fs::remove(record);
  auto started = (*client)->install(**update, **bytes, nullptr);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_TRUE(platform::path_text(started->dir).starts_with(temp))
      << platform::path_text(started->dir);
  EXPECT_TRUE(fs::is_regular_file(started->dir / L"Lumora-0.2.0-installer.exe"));
  ASSERT_TRUE(wait_for_file(record))
      << "the setup did not start the program again: " << started->command.parameters;
  EXPECT_EQ(read_lines(record), config.program_args);
  EXPECT_TRUE(fs::is_regular_file(installed / "lumora.exe"));

  // The program starts itself again from where the setup put it.
  fs::remove(record);
  auto again = platform::start_program(installed / "lumora.exe", {"ação"});
  ASSERT_TRUE(again.ok()) << again.error();
  ASSERT_TRUE(wait_for_file(record));
  EXPECT_EQ(read_lines(record), std::vector<std::string>{"ação"});
  fs::remove_all(started->dir);
}

}  // namespace
}  // namespace lumora
