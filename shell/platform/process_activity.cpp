/*
 * Subtracts an earlier CPU reading from a later one, id by id.
 */
#include "shell/platform/process_activity.hpp"

namespace lumora::platform {

long long ticks_used_since(const ChildActivity& before, const ChildActivity& now) {
  long long used = 0;
  // Ids found only in `before` are never visited, so an ended process subtracts nothing.
  for (const auto& [pid, ticks] : now.cpu_ticks) {
    const auto earlier = before.cpu_ticks.find(pid);
    used += earlier == before.cpu_ticks.end() ? ticks : ticks - earlier->second;
  }
  return used;
}

}  // namespace lumora::platform
