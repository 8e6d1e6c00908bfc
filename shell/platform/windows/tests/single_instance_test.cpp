// One program per data folder, across processes: the launches are a probe program
// (instance_probe.cpp) started as a member would start Lumora again.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/platform/single_instance.hpp"
#include "shell/platform/temp_dir.hpp"
#include "shell/platform/windows/wide.hpp"
#include "shell/platform/windows_command_line.hpp"

namespace lumora::platform {
namespace {

namespace fs = std::filesystem;

// The probe's exit code for a launch on `folder`.
DWORD launch(const fs::path& folder) {
  std::wstring line = windows::wide(
      windows_command_line(LUMORA_INSTANCE_PROBE, {windows::narrow(folder.native())}));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return 1000 + GetLastError();
  }
  DWORD code = 999;
  if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// Runs this thread's messages until `done` or 5 s.
template <class Pred>
bool pump_until(Pred done) {
  const ULONGLONG deadline = GetTickCount64() + 5000;
  MSG msg;
  while (!done() && GetTickCount64() < deadline) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return done();
}

std::wstring upper(std::wstring s) {
  CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

TEST(SingleInstance, ALaterLaunchOnTheFolderKnocksAndEndsAnotherFolderRuns) {
  auto scratch = make_private_temp_dir("lumora-instance-test");
  ASSERT_TRUE(scratch.ok()) << scratch.error();
  const fs::path folder = *scratch / "lumora.desktop";
  const fs::path other = *scratch / "other";
  fs::create_directories(folder);
  fs::create_directories(other);
  ASSERT_NE(scratch->native().find(L"Jo\u00e3o"), std::wstring::npos)
      << "the test's folders should hold the user's accented name";

  int knocks = 0;
  auto claim = claim_instance(folder, [&] { ++knocks; });
  ASSERT_TRUE(claim.ok()) << claim.error();
  ASSERT_TRUE(*claim) << "the first launch runs";

  EXPECT_EQ(launch(folder), 2u) << "a later launch on the folder ends";
  EXPECT_TRUE(pump_until([&] { return knocks == 1; })) << "the running program heard of it";
  // The same folder however its name is written (Windows' paths ignore case).
  EXPECT_EQ(launch(upper(folder.native()) + L"\\"), 2u);
  EXPECT_TRUE(pump_until([&] { return knocks == 2; }));
  EXPECT_EQ(launch(other), 1u) << "another folder is another program";

  // Once the running program has ended, the next launch runs.
  claim->reset();
  EXPECT_EQ(launch(folder), 1u);
  EXPECT_EQ(knocks, 2);

  std::error_code ignored;
  fs::remove_all(*scratch, ignored);
}

}  // namespace
}  // namespace lumora::platform
