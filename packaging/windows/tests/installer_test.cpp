// The setup program as the update client runs it: the command line that the install step
// builds, started the way it starts it, installs for the user and starts the program again with
// the arguments it had. The setup here holds a stand-in that records how it was started.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/platform/data_folder.hpp"
#include "shell/platform/installer_start.hpp"
#include "shell/platform/windows/wide.hpp"
#include "shell/updater/install_plan.hpp"

namespace lumora {
namespace {

namespace fs = std::filesystem;

std::string registry_text(const wchar_t* key, const wchar_t* name) {
  wchar_t buffer[1024];
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  return platform::windows::narrow(buffer);
}

std::vector<std::string> read_lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SetupProgram, QuietUpdateInstallsForTheUserAndRestartsWithTheSameArguments) {
  // Arguments a member's shortcut could carry, hostile ones to the setup's own switches too.
  const std::vector<std::string> program_args = {"--mode",
                                                 "two words",
                                                 "",
                                                 "C:\\dir with space\\",
                                                 "/R",
                                                 "/ARGS",
                                                 "/D=C:\\elsewhere",
                                                 "/S",
                                                 "a /D=C:\\elsewhere",
                                                 "say \"hi\"",
                                                 "x\" /D=C:\\users\\Public\\evil",
                                                 "tab\there"};
  // The setup's parser ends a quoted word at any double quote: those arguments are left out.
  std::vector<std::string> carried;
  for (const auto& a : program_args)
    if (a.find('"') == std::string::npos) carried.push_back(a);
  updater::InstallInputs inputs;
  inputs.format = updater::InstallerFormat::SetupExe;
  inputs.installer_path = LUMORA_PROBE_SETUP;
  inputs.mode = updater::InstallMode::Quiet;
  inputs.program_args = program_args;
  updater::InstallCommand command = updater::install_command(inputs);

  auto base = platform::user_data_base();
  ASSERT_TRUE(base.ok()) << base.error();
  const fs::path installed = *base / "Programs" / "Lumora";
  const fs::path record = installed / "started-with.txt";
  fs::remove(record);

  auto started = platform::start_installer(command.program, command.args, command.parameters);
  ASSERT_TRUE(started.ok()) << started.error();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(fs::exists(record)) << "the program was not started again: " << command.parameters;
  EXPECT_EQ(read_lines(record), carried) << command.parameters;

  for (const char* file : {"lumora.exe", "WebView2Loader.dll", "uninstall.exe"}) {
    EXPECT_TRUE(fs::is_regular_file(installed / file)) << file;
  }
  for (const char* elsewhere :
       {"C:\\elsewhere", "C:\\users\\Public\\evil", "C:\\users\\Public\\evil\""})
    EXPECT_FALSE(fs::exists(elsewhere)) << "a program argument moved the installation";
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumora.desktop";
  EXPECT_EQ(registry_text(key, L"DisplayVersion"), LUMORA_VERSION);
  EXPECT_EQ(registry_text(key, L"DisplayName"), "Lumora");
  EXPECT_EQ(registry_text(key, L"InstallLocation"), platform::windows::narrow(installed.native()));
}

}  // namespace
}  // namespace lumora
