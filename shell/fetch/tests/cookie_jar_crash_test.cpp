// The cookie jar killed (SIGKILL) at random moments while it saves, round after round: the
// file it leaves must always be a whole one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "test_server.hpp"

namespace lumora::fetch {
namespace {

namespace fs = std::filesystem;

TEST(CookieJarCrash, KilledWhileSavingNeverLeavesATornOrEmptyFile) {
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
    std::ofstream(file) << cookie_file_text(first, now);
  }

  constexpr int kRounds = 150;
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> delay_ms(10, 150);
  int torn = 0, landed = 0;
  std::string previous = testing::read_file(file.string());
  for (int round = 0; round < kRounds; ++round) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(LUMORA_COOKIE_SAVE_PROBE, LUMORA_COOKIE_SAVE_PROBE, dir->c_str(), nullptr);
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the probe ended by itself: " << status;

    std::string text = testing::read_file(file.string());
    auto cookies = parse_cookie_file(text, now);
    if (!cookies || cookies->size() != 200) ++torn;
    if (text != previous) ++landed;
    previous = std::move(text);
  }
  std::cout << "[ figures  ] kill -9 during saves: " << kRounds << " rounds, " << torn
            << " torn or empty files, " << landed << " rounds in which a new save landed\n";
  RecordProperty("rounds", kRounds);
  RecordProperty("torn", torn);
  EXPECT_EQ(torn, 0);
  EXPECT_GT(landed, 0) << "no save ever completed: the kills proved nothing";

  // Temporaries of the killed saves go at the next start.
  ASSERT_TRUE(CookieJar::open(*dir).ok());
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(*dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{".cookies"});
  fs::remove_all(*dir);
}

}  // namespace
}  // namespace lumora::fetch
