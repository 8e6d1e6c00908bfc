/*
 * Turns the spacing of recoveries into a wait that doubles while they keep coming quickly.
 */
#include "shell/host/recovery_pace.hpp"

#include <algorithm>

namespace lumora::host {

namespace {

constexpr std::int64_t kQuickRecoveryUs = 30'000'000;
constexpr std::uint32_t kLongestWaitMs = 60'000;
constexpr int kLongestShift = 6;  // 64 s, beyond the longest wait

}  // namespace

std::uint32_t RecoveryPace::next_wait_ms(std::int64_t now_us) {
  quick = any && now_us - last_us < kQuickRecoveryUs ? quick + 1 : 0;
  last_us = now_us;
  any = true;
  if (quick == 0) return 0;
  // The shift is capped first, so a long streak can't overflow it: quick 7 gives 64000, cut to
  // 60000.
  return std::min<std::uint32_t>(kLongestWaitMs, 1000u << std::min(quick - 1, kLongestShift));
}

}  // namespace lumora::host
