#pragma once
// How long a window waits before it brings a failed page (or frame, or web engine) back: one
// rule for both backends. A recovery that follows the last one within 30 s waits 1, 2, 4 ... up
// to 60 s, so a page that takes its process down at every load is not reloaded in a tight loop;
// one after a quiet spell goes at once.
#include <cstdint>

namespace lumora::host {

struct RecoveryPace {
  // Notes a recovery at `now_us` (a monotonic clock, microseconds) and answers the wait before
  // it, in milliseconds.
  std::uint32_t next_wait_ms(std::int64_t now_us);

  int quick = 0;  // recoveries in quick succession before the last one
  std::int64_t last_us = 0;
  bool any = false;  // a recovery has happened
};

}  // namespace lumora::host
