#include "shell/platform/installer_start.hpp"

#include <windows.h>

#include <shellapi.h>

#include "shell/platform/windows/wide.hpp"

namespace lumora::platform {

Result<void> start_installer(const std::filesystem::path& program, const std::vector<std::string>&,
                             std::string_view parameters) {
  std::wstring params = windows::wide(parameters);
  auto code = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", program.c_str(), params.c_str(), nullptr, SW_SHOW));
  // Values up to 32 are errors; the program would otherwise end with nothing started.
  if (code <= 32) {
    return fail("cannot start " + windows::narrow(program.native()) + ": " +
                windows::system_message(static_cast<unsigned long>(GetLastError())));
  }
  return {};
}

}  // namespace lumora::platform
