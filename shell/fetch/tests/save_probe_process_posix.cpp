/*
 * Forks and executes the probe, then ends it with SIGKILL, which the child cannot catch or delay.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "save_probe_process.hpp"

namespace lumora::fetch::testing {

namespace {

class PosixProbe final : public SaveProbeProcess {
 public:
  explicit PosixProbe(pid_t pid) : pid_(pid) {}
  bool kill() override {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // A child that exited earlier remains a zombie until waitpid, so its own exit status is what
    // arrives here and the result is false.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_;
};

}  // namespace

std::unique_ptr<SaveProbeProcess> start_save_probe(const std::filesystem::path& dir) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(LUMORA_COOKIE_SAVE_PROBE, LUMORA_COOKIE_SAVE_PROBE, dir.c_str(), nullptr);
    ::_exit(127);
  }
  if (pid < 0) return nullptr;
  return std::make_unique<PosixProbe>(pid);
}

}  // namespace lumora::fetch::testing
