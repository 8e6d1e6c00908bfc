/*
 * Checks ticks_used_since on hand-made readings, with no real processes involved: each row gives
 * two maps of ticks by process id and the sum expected from them.
 */
#include "shell/platform/process_activity.hpp"

#include <gtest/gtest.h>

namespace lumora::platform {
namespace {

TEST(ProcessActivity, TicksUsedAreCountedProcessByProcess) {
  struct Case {
    const char* what;
    std::map<int, long long> before, now;
    long long used;
  };
  // Subtracting totals would fail the rows where process 11 ended: 530 - 1400 gives -870, though
  // process 10 used 30.
  const Case cases[] = {
      {"one process, idle", {{10, 500}}, {{10, 500}}, 0},
      {"one process, busy", {{10, 500}}, {{10, 560}}, 60},
      {"another one ended: the one left is still idle", {{10, 500}, {11, 900}}, {{10, 500}}, 0},
      {"another one ended: the one left is still busy", {{10, 500}, {11, 900}}, {{10, 530}}, 30},
      {"a new one counts with all it used", {{10, 500}}, {{10, 500}, {12, 7}}, 7},
      {"nothing read before", {}, {{10, 500}}, 500},
      {"none left", {{10, 500}}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildActivity before, now;
    before.cpu_ticks = c.before;
    now.cpu_ticks = c.now;
    EXPECT_EQ(ticks_used_since(before, now), c.used);
  }
}

}  // namespace
}  // namespace lumora::platform
