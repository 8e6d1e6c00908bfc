// The setup program as the update client runs it: the command line that the install step
// builds, started the way it starts it, installs for the user and starts the program again with
// the arguments it had. The setup here holds a stand-in that records how it was started.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "shell/platform/data_folder.hpp"
#include "shell/platform/installer_start.hpp"
#include "shell/platform/windows/wide.hpp"
#include "shell/platform/windows_command_line.hpp"
#include "shell/updater/install_plan.hpp"

namespace lumora {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumora.desktop";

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
  EXPECT_EQ(registry_text(kUninstallKey, L"DisplayVersion"), LUMORA_VERSION);
  EXPECT_EQ(registry_text(kUninstallKey, L"DisplayName"), "Lumora");
  EXPECT_EQ(registry_text(kUninstallKey, L"InstallLocation"),
            platform::windows::narrow(installed.native()));
}

// Starts `program` with `args` and waits for it to end; its exit code, or -1.
long run_and_wait(const fs::path& program, const std::vector<std::string>& args,
                  DWORD timeout_ms = 120'000) {
  std::wstring line = platform::windows::wide(
      platform::windows_command_line(platform::windows::narrow(program.native()), args));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    return -1;
  }
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, timeout_ms) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &code);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<long>(code);
}

// The installed program, started as a member's open Lumora: it keeps running.
HANDLE start_running_copy(const fs::path& installed) {
  const fs::path program = installed / "lumora.exe";
  std::wstring line = platform::windows::wide(
      platform::windows_command_line(platform::windows::narrow(program.native()), {"--stay"}));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    return nullptr;
  }
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

bool ended(HANDLE process) { return WaitForSingleObject(process, 10'000) == WAIT_OBJECT_0; }

fs::path installed_folder() { return *platform::user_data_base() / "Programs" / "Lumora"; }

// An update that finds the old version still open ends it and replaces it, with no question.
TEST(SetupProgram, AnUpdateEndsARunningLumoraInsteadOfAsking) {
  const fs::path setup = LUMORA_PROBE_SETUP;
  ASSERT_EQ(run_and_wait(setup, {"/S"}), 0);
  const fs::path installed = installed_folder();
  HANDLE running = start_running_copy(installed);
  ASSERT_NE(running, nullptr);
  Sleep(500);
  EXPECT_EQ(run_and_wait(setup, {"/S", "/UPDATE"}), 0) << "the setup failed with Lumora open";
  EXPECT_TRUE(ended(running)) << "the old Lumora still runs";
  CloseHandle(running);
  EXPECT_TRUE(fs::is_regular_file(installed / "lumora.exe"));
  DWORD size = 0, bytes = sizeof size;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"EstimatedSize", RRF_RT_REG_DWORD,
                         nullptr, &size, &bytes),
            ERROR_SUCCESS);
  EXPECT_GT(size, 100u) << "KiB";  // the program and the loader
}

// A silent uninstall while Lumora runs leaves nothing of the installation behind.
TEST(SetupProgram, ASilentUninstallWhileLumoraRunsLeavesNoFiles) {
  ASSERT_EQ(run_and_wait(LUMORA_PROBE_SETUP, {"/S"}), 0);
  const fs::path installed = installed_folder();
  fs::remove(installed / "started-with.txt");  // the stand-in's record of an earlier test
  HANDLE running = start_running_copy(installed);
  ASSERT_NE(running, nullptr);
  Sleep(500);
  // As Windows' settings run it: the uninstaller copies itself away and returns at once.
  ASSERT_EQ(run_and_wait(installed / "uninstall.exe", {"/S"}), 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fs::exists(installed) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_FALSE(fs::exists(installed))
      << "left behind in " << platform::windows::narrow(installed.native());
  EXPECT_TRUE(ended(running));
  CloseHandle(running);
  EXPECT_EQ(registry_text(kUninstallKey, L"DisplayName"), "");
}

}  // namespace
}  // namespace lumora
