#include "shell/platform/installer_start.hpp"

#include <windows.h>

#include <shellapi.h>

namespace lumora::platform {

namespace {
std::wstring wide(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}
}  // namespace

Result<void> start_installer(const std::filesystem::path& program, const std::vector<std::string>&,
                             std::string_view parameters) {
  std::wstring params = wide(parameters);
  auto code = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", program.c_str(), params.c_str(), nullptr, SW_SHOW));
  // Values up to 32 are errors; the program would otherwise end with nothing started.
  if (code <= 32)
    return fail("cannot start " + program.string() + ": ShellExecuteW error " +
                std::to_string(code));
  return {};
}

}  // namespace lumora::platform
