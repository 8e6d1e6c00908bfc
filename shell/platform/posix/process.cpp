#include "shell/platform/process.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

extern char** environ;

namespace lumora::platform {

namespace {

// The executable a shell would run for a bare name.
std::filesystem::path search_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    auto colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) {
      std::error_code ec;
      auto absolute = std::filesystem::absolute(candidate, ec);
      if (!ec) return absolute.lexically_normal();
    }
  }
  return {};
}

}  // namespace

std::filesystem::path started_program_path(const char* argv0) {
  std::string_view name = argv0 ? argv0 : "";
  std::error_code ec;
  if (name.find('/') != std::string_view::npos) {
    auto absolute = std::filesystem::absolute(name, ec);
    if (!ec) return absolute.lexically_normal();
  } else if (!name.empty()) {
    if (auto found = search_path(name); !found.empty()) return found;
  }
  // Read now, while it still names the file that is running.
  auto image = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : image;
}

Result<void> start_program(const std::filesystem::path& program,
                           const std::vector<std::string>& args) {
  if (program.empty()) return fail("no program to start");
  std::string path = program.string();
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);

  // Only the standard streams go across: descriptors the GUI toolkit, the web engine or the
  // network left open (sockets, pipes, the cookie file) stay with this process.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Signal dispositions and the mask start as a fresh program expects them.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int error = posix_spawn(&pid, path.c_str(), &actions, &attr, raw.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return fail("cannot start " + path + ": " + std::strerror(error));
  return {};
}

}  // namespace lumora::platform
