/*
 * Runs CookieJar against real folders on disk: what it loads, what it writes back and when opening
 * fails. Each test puts files in place, opens a jar, and then reads `.cookies` again or checks the
 * result of the open.
 */
#include "shell/fetch/cookie_jar.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "shell/fetch/cookie_file.hpp"
#include "test_server.hpp"

namespace lumora::fetch {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives each test a folder of its own, named after the process and the test so that parallel runs
// don't collide. SetUp only clears it; creating it is left to `write`, the test or the jar.
class CookieJarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("lumora-jar-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  void write(const std::string& text) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / ".cookies") << text;
  }
  // Throws on a missing or torn file, which fails the test.
  json saved() { return json::parse(testing::read_file(folder_ / ".cookies")); }

  fs::path folder_;
};

TEST_F(CookieJarTest, RestartKeepsUnexpiredCookiesAndDropsExpiredOnes) {
  std::int64_t now = std::time(nullptr);
  std::vector<Cookie> cookies = {
      {"live", "1", "kick.example", true, "/", true, false, now + 3600, "", false, std::nullopt},
      {"gone", "2", "kick.example", false, "/", false, false, now + 1, "", false, std::nullopt},
  };
  write(cookie_file_text(cookies, now));
  // Written while "gone" was still valid; by the next start it has expired.
  std::string file = testing::read_file(folder_ / ".cookies");
  json doc = json::parse(file);
  // An expired cookie would not be written by `cookie_file_text`, so it is written as valid and
  // its date then set back in the JSON.
  doc[1]["expires"]["AtUtc"] = rfc3339(now - 10);
  write(doc.dump());

  auto jar = CookieJar::open(folder_);
  ASSERT_TRUE(jar.ok()) << jar.error();
  (*jar)->save_now();
  json after = saved();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["raw_cookie"].get<std::string>().substr(0, 7), "live=1;");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
      << "only .cookies, no temporary file left";
}

TEST_F(CookieJarTest, GarbageFileGivesAnEmptyJarReplacedByTheNextSave) {
  write("this is not json");
  // Unreadable content must not stop the jar from opening.
  auto jar = CookieJar::open(folder_);
  ASSERT_TRUE(jar.ok()) << jar.error();
  (*jar)->schedule_save();
  jar->reset();  // joins the saver thread: the queued save has been written
  EXPECT_EQ(saved(), json::array());
}

TEST_F(CookieJarTest, MissingFolderIsCreatedAndAnUnusableOneFails) {
  auto jar = CookieJar::open(folder_ / "nested" / "lumora.desktop");
  ASSERT_TRUE(jar.ok()) << jar.error();
  // No save was asked for: opening alone must create the file.
  EXPECT_TRUE(fs::exists(folder_ / "nested" / "lumora.desktop" / ".cookies"));

  fs::create_directories(folder_);
  std::ofstream(folder_ / "plain-file") << "x";
  // A folder can't be made beneath a plain file.
  EXPECT_FALSE(CookieJar::open(folder_ / "plain-file" / "sub").ok());

  // Here the folder itself is usable and only the cookie file can't be opened.
  fs::create_directories(folder_ / "locked" / ".cookies");  // a folder where the file should be
  EXPECT_FALSE(CookieJar::open(folder_ / "locked").ok());
}

}  // namespace
}  // namespace lumora::fetch
