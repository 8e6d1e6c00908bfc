/*
 * Feeds RecoveryPace a series of times and compares the whole list of waits it answers.
 */
#include "shell/host/recovery_pace.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lumora::host {
namespace {

constexpr std::int64_t kSecond = 1'000'000;

struct Case {
  const char* what;
  std::vector<std::int64_t> at_s;  // when each recovery happens, seconds
  std::vector<std::uint32_t> wait_ms;
};

TEST(RecoveryPace, QuickRecoveriesWaitLongerEachTimeUpToAMinute) {
  const Case cases[] = {
      {"the first goes at once, even right after the clock starts", {0}, {0}},
      {"one every 10 s doubles its wait", {5, 15, 25, 35}, {0, 1000, 2000, 4000}},
      {"the wait stops at 60 s",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       {0, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}},
      {"30 s of quiet starts again", {0, 10, 40, 41}, {0, 1000, 0, 1000}},
      {"29 s later is still quick", {100, 129}, {0, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh pace for each case, since the streak and the last time carry over from call to call.
    RecoveryPace pace;
    std::vector<std::uint32_t> waits;
    // Order matters: in 0, 10, 40, 41 the gap of exactly 30 s at 40 resets the streak, so 41 waits
    // 1000 again.
    for (std::int64_t s : c.at_s) waits.push_back(pace.next_wait_ms(s * kSecond));
    EXPECT_EQ(waits, c.wait_ms);
  }
}

}  // namespace
}  // namespace lumora::host
