/*
 * Scans /proc once for direct children of this process whose name starts with a prefix, and
 * gathers their CPU time, whether one is stopped and whether one of their threads is busy.
 * Processes may end during the scan; their unreadable entries are passed over.
 */
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "shell/platform/process_activity.hpp"

namespace lumora::platform {

namespace {

// A /proc/.../stat line: the program name (between the parentheses) and the fields after it.
std::string read_stat(const std::string& path, std::string& rest) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return {};
  // The last ")" ends the name, as a name may hold parentheses itself: "7 (a) b) S 1" gives "a) b"
  // and the rest "S 1".
  const auto open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return {};
  rest = line.substr(close + 2);
  return line.substr(open + 1, close - open - 1);
}

}  // namespace

ChildActivity child_activity(std::string_view name_prefix) {
  ChildActivity activity;
  const std::string self = std::to_string(getpid());
  DIR* proc = opendir("/proc");
  if (!proc) return activity;
  while (dirent* entry = readdir(proc)) {
    // Entries that start with a digit are process ids.
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const std::string dir = std::string("/proc/") + entry->d_name;
    std::string rest;
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    if (read_stat(dir + "/stat", rest).rfind(name_prefix, 0) != 0) continue;
    // After ") ": state ppid ... utime is the 12th field, stime the 13th.
    std::istringstream fields(rest);
    std::string state, ppid, skip;
    long long utime = 0, stime = 0;
    fields >> state >> ppid;
    if (ppid != self) continue;
    // State and ppid are read; nine more skipped makes eleven, leaving utime next.
    for (int i = 0; i < 9; ++i) fields >> skip;
    fields >> utime >> stime;
    activity.cpu_ticks[std::stoi(entry->d_name)] = utime + stime;
    // T is stopped by a signal, t by a tracer.
    if (state == "T" || state == "t") activity.stopped = true;
    if (DIR* tasks = opendir((dir + "/task").c_str())) {
      while (dirent* task = readdir(tasks)) {
        if (task->d_name[0] < '0' || task->d_name[0] > '9') continue;
        std::string task_rest;
        read_stat(dir + "/task/" + task->d_name + "/stat", task_rest);
        // The first letter is the thread's state: R is running or ready to run, D an
        // uninterruptible wait. Threads are looked at one by one because the process's own line
        // gives just its main thread's state.
        if (!task_rest.empty() && (task_rest[0] == 'R' || task_rest[0] == 'D'))
          activity.runnable = true;
      }
      closedir(tasks);
    }
  }
  closedir(proc);
  return activity;
}

}  // namespace lumora::platform
