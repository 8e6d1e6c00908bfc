#pragma once
// What this process's child processes of one kind are doing, read from the system: whether a
// program that stopped answering is hung (stopped, or asleep without using the CPU) or only
// busy.
#include <string_view>

namespace lumora::platform {

struct ChildActivity {
  long long cpu_ticks = 0;  // CPU time used so far, all of them together (clock ticks)
  bool runnable = false;    // a thread runs or waits for the CPU: busy or starved, not hung
  bool stopped = false;     // one of them is stopped (SIGSTOP)
};

// The children of this process whose program name starts with `name_prefix`. Reads every
// process's status, so it is for when an answer is late, not for every tick. Linux: /proc.
ChildActivity child_activity(std::string_view name_prefix);

}  // namespace lumora::platform
