/*
 * Starts the probe with CreateProcessW and ends it with TerminateProcess, keeping both process
 * handles until destruction.
 */
#include <windows.h>

#include <string>

#include "save_probe_process.hpp"
#include "shell/platform/windows/wide.hpp"
#include "shell/platform/windows_command_line.hpp"

namespace lumora::fetch::testing {

namespace {

class WindowsProbe final : public SaveProbeProcess {
 public:
  explicit WindowsProbe(PROCESS_INFORMATION pi) : pi_(pi) {}
  ~WindowsProbe() override {
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  bool kill() override {
    // Has to be sampled before TerminateProcess, since afterwards an earlier exit could not be
    // told apart. The zero timeout only polls.
    const bool running = WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT;
    TerminateProcess(pi_.hProcess, 9);
    // Termination is asynchronous; without this wait the caller could go on while the process
    // still exists.
    WaitForSingleObject(pi_.hProcess, INFINITE);
    return running;
  }

 private:
  PROCESS_INFORMATION pi_;
};

}  // namespace

std::unique_ptr<SaveProbeProcess> start_save_probe(const std::filesystem::path& dir) {
  // Under wine, Z: is the build machine's root.
  const std::string probe = "Z:" LUMORA_COOKIE_SAVE_PROBE;
  // Kept in a mutable string because CreateProcessW may write to its command line buffer.
  std::wstring line = platform::windows::wide(
      platform::windows_command_line(probe, {platform::windows::narrow(dir.native())}));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return nullptr;
  }
  return std::make_unique<WindowsProbe>(pi);
}

}  // namespace lumora::fetch::testing
