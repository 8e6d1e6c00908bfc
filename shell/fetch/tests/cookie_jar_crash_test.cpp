// The cookie jar killed (SIGKILL) at random moments while it saves, round after round: the
// file it leaves must always be a whole one.
#include <signal.h>
#include <sys/stat.h>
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

  // Each round waits until the probe's first save has landed (it saves without pause from
  // then on), then kills it a random moment later: most kills fall inside a save.
  constexpr int kRounds = 80;
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> delay_ms(0, 40);
  int torn = 0, killed_saving = 0;
  // Every save renames a new file into place: a new inode is a save that landed.
  auto inode = [&file] {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  for (int round = 0; round < kRounds; ++round) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(LUMORA_COOKIE_SAVE_PROBE, LUMORA_COOKIE_SAVE_PROBE, dir->c_str(), nullptr);
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto before = inode();
    bool saving = false;
    while (!saving && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      saving = inode() != before;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the probe ended by itself: " << status;

    std::string text = testing::read_file(file.string());
    auto cookies = parse_cookie_file(text, now);
    if (!cookies || cookies->size() != 200) ++torn;
    if (saving) ++killed_saving;
  }
  std::cout << "[ figures  ] kill -9 during saves: " << kRounds << " rounds (" << killed_saving
            << " while saving), " << torn << " torn or empty files\n";
  RecordProperty("rounds", kRounds);
  RecordProperty("torn", torn);
  EXPECT_EQ(torn, 0);
  EXPECT_GT(killed_saving, kRounds / 2) << "too few kills fell while the probe was saving";

  // Temporaries of the killed saves go at the next start.
  ASSERT_TRUE(CookieJar::open(*dir).ok());
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(*dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{".cookies"});
  fs::remove_all(*dir);
}

}  // namespace
}  // namespace lumora::fetch
