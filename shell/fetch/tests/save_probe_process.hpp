#pragma once
// The cookie-save probe (cookie_save_probe.cpp) as a child process the crash test can end
// abruptly: SIGKILL on POSIX, TerminateProcess on Windows.
#include <filesystem>
#include <memory>

namespace lumora::fetch::testing {

class SaveProbeProcess {
 public:
  virtual ~SaveProbeProcess() = default;
  // Ends it at once and waits for it; false when it had already ended by itself.
  virtual bool kill() = 0;
};

// The probe started on `dir`, or null when it could not be started.
std::unique_ptr<SaveProbeProcess> start_save_probe(const std::filesystem::path& dir);

}  // namespace lumora::fetch::testing
