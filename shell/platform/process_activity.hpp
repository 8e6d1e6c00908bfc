#pragma once
// What this process's child processes of one kind are doing, read from the system: whether a
// program that stopped answering is hung (stopped, or asleep without using the CPU) or only
// busy.
#include <map>
#include <string_view>

namespace lumora::platform {

struct ChildActivity {
  std::map<int, long long> cpu_ticks;  // CPU time used so far (clock ticks), by process id
  bool runnable = false;  // a thread runs or waits for the CPU: busy or starved, not hung
  bool stopped = false;   // one of them is stopped (SIGSTOP)
};

// The children of this process whose program name starts with `name_prefix`. Reads every
// process's status, so it is for when an answer is late, not for every tick. Linux: /proc.
ChildActivity child_activity(std::string_view name_prefix);

// The CPU ticks the children used from one reading to the next, process by process: one that
// ended in between takes its ticks with it and must not make the others read as idle; one that
// started counts with all it used.
long long ticks_used_since(const ChildActivity& before, const ChildActivity& now);

}  // namespace lumora::platform
