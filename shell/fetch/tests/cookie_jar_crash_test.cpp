// The cookie jar killed (SIGKILL, TerminateProcess) at random moments while it saves, round
// after round: the file it leaves must always be a whole one.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "save_probe_process.hpp"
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
      first.push_back({"c" + std::to_string(i), "0", "kick.example", true, "/", true, false,
                       now + 86400, "", false, std::nullopt});
    }
    std::ofstream(file) << cookie_file_text(first, now);
  }

  // Each round waits until the probe's first save has landed (it saves without pause from
  // then on), then kills it a random moment later: most kills fall inside a save.
  constexpr int kRounds = 80;
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> delay_ms(0, 40);
  int torn = 0, killed_saving = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Every run of the probe writes values of its own: a changed file is a save that landed.
    const std::string before = testing::read_file(file);
    auto probe = testing::start_save_probe(*dir);
    ASSERT_TRUE(probe) << "the probe did not start";
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool saving = false;
    while (!saving && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      saving = testing::read_file(file) != before;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    ASSERT_TRUE(probe->kill()) << "the probe ended by itself";

    std::string text = testing::read_file(file);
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
