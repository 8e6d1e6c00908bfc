// Stands in for the client across a restart. Generation 1 holds descriptors open without
// close-on-exec, as GUI toolkits and libraries leave them, records itself, waits until the
// test has replaced its executable, then starts itself again as the process service does.
// Generation 2 only records what it got. Records appear whole (written, then renamed).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "shell/platform/process.hpp"

namespace fs = std::filesystem;

namespace {

void record(const fs::path& dir, const std::string& generation, const fs::path& program, int argc,
            char** argv) {
  // Listed before the record file is opened, so that it is not among them.
  std::string text = "program " + program.string() + "\n";
  for (int i = 0; i < argc; ++i) text += std::string("arg ") + argv[i] + "\n";
  DIR* fds = ::opendir("/proc/self/fd");
  while (dirent* e = fds ? ::readdir(fds) : nullptr) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || std::stoi(name) == ::dirfd(fds)) continue;
    text += "fd " + name + "\n";
  }
  if (fds) ::closedir(fds);
  fs::path tmp = dir / ("gen" + generation + ".part");
  std::ofstream(tmp) << text;
  fs::rename(tmp, dir / ("gen" + generation));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const fs::path program = lumora::platform::started_program_path(argv[0]);
  const fs::path dir = argv[1];
  const std::string generation = argv[2];
  if (generation != "1") {
    record(dir, generation, program, argc, argv);
    return 0;
  }
  int held = ::open((dir / "held").c_str(), O_CREAT | O_RDWR, 0600);
  int pipe_ends[2];
  if (held < 0 || ::pipe(pipe_ends) != 0) return 3;
  record(dir, generation, program, argc, argv);
  for (int i = 0; i < 2000 && !fs::exists(dir / "go"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto started = lumora::platform::start_program(program, {dir.string(), "2", "b c"});
  if (!started) std::ofstream(dir / "error") << started.error();
  return started ? 0 : 1;
}
