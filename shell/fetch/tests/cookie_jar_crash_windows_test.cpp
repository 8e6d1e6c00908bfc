// The cookie jar ended by TerminateProcess at random moments while it saves, round after round:
// the file it leaves must always be a whole one (the Windows side of cookie_jar_crash_test).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "shell/fetch/cookie_file.hpp"
#include "shell/fetch/cookie_jar.hpp"
#include "shell/platform/temp_dir.hpp"
#include "shell/platform/windows/wide.hpp"
#include "shell/platform/windows_command_line.hpp"
#include "test_server.hpp"

namespace lumora::fetch {
namespace {

namespace fs = std::filesystem;

// Starts the probe, ends it after a random delay and parses the file it leaves, over and over on
// the same folder. Each round therefore begins from whatever the previous termination left behind.
TEST(CookieJarCrash, TerminatedWhileSavingNeverLeavesATornOrEmptyFile) {
  auto dir = platform::make_private_temp_dir("lumora-crash-");
  ASSERT_TRUE(dir.ok()) << dir.error();
  const fs::path file = *dir / ".cookies";
  const std::int64_t now = std::time(nullptr);
  {
    std::vector<Cookie> first;
    for (int i = 0; i < 200; ++i) {
      first.push_back(
          {"c" + std::to_string(i), "0", "kick.example", true, "/", true, false, now + 86400});
    }
    // Gives the first round a whole file to find even if no save completes. The unnamed stream
    // closes at the end of the statement, so the text is on file before a probe starts.
    std::ofstream(file) << cookie_file_text(first, now);
  }

  // Wine maps the Unix root to drive Z:, which turns the probe's Unix path into one Windows
  // accepts.
  const std::string probe = "Z:" LUMORA_COOKIE_SAVE_PROBE;
  std::wstring line = platform::windows::wide(
      platform::windows_command_line(probe, {platform::windows::narrow(dir->native())}));
  // Fewer rounds than on Linux: each process start under wine costs tens of milliseconds.
  constexpr int kRounds = 60;
  // A fixed seed repeats the same series of delays from run to run.
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> delay_ms(30, 150);
  int torn = 0, landed = 0;
  std::string previous = testing::read_file(file.string());
  for (int round = 0; round < kRounds; ++round) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line buffer, so each round passes a fresh copy.
    std::wstring mutable_line = line;
    ASSERT_TRUE(CreateProcessW(nullptr, mutable_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi))
        << platform::windows::system_message(GetLastError());
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    // A zero timeout only polls: WAIT_TIMEOUT means the probe is still running. This has to be
    // asked before the termination, which would hide an early exit.
    DWORD ended = WaitForSingleObject(pi.hProcess, 0);
    ASSERT_EQ(ended, static_cast<DWORD>(WAIT_TIMEOUT)) << "the probe ended by itself";
    TerminateProcess(pi.hProcess, 9);
    // TerminateProcess only starts the ending; waiting makes sure the probe is gone before the
    // file is read.
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    std::string text = testing::read_file(file.string());
    auto cookies = parse_cookie_file(text, now);
    if (!cookies || cookies->size() != 200) ++torn;
    // A file equal to the previous round's means no new save was completed in this one.
    if (text != previous) ++landed;
    previous = std::move(text);
  }
  std::cout << "[ figures  ] TerminateProcess during saves: " << kRounds << " rounds, " << torn
            << " torn or empty files, " << landed << " rounds in which a new save landed\n";
  EXPECT_EQ(torn, 0);
  // Without this check the untouched first file would pass every round.
  EXPECT_GT(landed, 0) << "no save ever completed: the terminations proved nothing";

  // Temporaries of the ended saves go at the next start.
  ASSERT_TRUE(CookieJar::open(*dir).ok());
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(*dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{".cookies"});
  fs::remove_all(*dir);
}

}  // namespace
}  // namespace lumora::fetch
