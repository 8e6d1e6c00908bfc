/*
 * Finds this program's own path and starts other programs without waiting for them. start_program
 * builds one quoted command line, collects the usable standard handles, and passes them in an
 * attribute list that limits what the new process inherits.
 */
#include "shell/platform/process.hpp"

#include <windows.h>

#include "shell/platform/windows/wide.hpp"
#include "shell/platform/windows_command_line.hpp"

namespace lumora::platform {

std::filesystem::path started_program_path(const char*) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // A result equal to the buffer size means the path was cut off, so the buffer doubles: 260,
    // 520, 1040 characters and so on.
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);  // the long-path case: try a larger buffer
  }
}

Result<void> start_program(const std::filesystem::path& program,
                           const std::vector<std::string>& args) {
  if (program.empty()) return fail("no program to start");
  const std::string name = windows::narrow(program.native());
  std::wstring line = windows::wide(windows_command_line(name, args));

  // Only the standard handles go across, through an explicit list: handles the web view, the
  // network or the cookie file left inheritable stay with this process.
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof(si);
  HANDLE std_handles[3];
  DWORD count = 0;
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE h = GetStdHandle(which);
    // Handles in the list must be inheritable, so each is marked so; the mark stays on in this
    // process. One that can't be marked is left out.
    if (h && h != INVALID_HANDLE_VALUE &&
        SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      bool seen = false;
      // Output and error often share one handle, which is listed once.
      for (DWORD i = 0; i < count; ++i) seen = seen || std_handles[i] == h;
      if (!seen) std_handles[count++] = h;
    }
  }
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.StartupInfo.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.StartupInfo.hStdError = GetStdHandle(STD_ERROR_HANDLE);

  SIZE_T size = 0;
  // This first call is expected to fail; it only reports how many bytes the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string storage(size, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  // The list refers to std_handles rather than copying it, so both that array and storage must
  // live until the list is deleted.
  bool listed = count > 0 && InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, std_handles,
                                          count * sizeof(HANDLE), nullptr, nullptr);
  si.lpAttributeList = listed ? list : nullptr;

  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, hence the mutable buffer. Inheritance is
  // turned on only together with the list, since without it every inheritable handle would cross.
  BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr,
                                listed ? TRUE : FALSE, listed ? EXTENDED_STARTUPINFO_PRESENT : 0,
                                nullptr, nullptr, &si.StartupInfo, &pi);
  // Taken before the clean-up below, which could overwrite it.
  DWORD error = GetLastError();
  if (listed) DeleteProcThreadAttributeList(list);
  if (!started) return fail("cannot start " + name + ": " + windows::system_message(error));
  // Closing these only gives up our references; the new process runs on.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return {};
}

}  // namespace lumora::platform
