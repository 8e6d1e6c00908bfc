#include "shell/platform/temp_dir.hpp"

#include <windows.h>

#include <random>
#include <string>

#include "shell/platform/windows/module_function.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora::platform {

namespace {

// GetTempPath2W where the system has it (it gives SYSTEM processes a folder of their own),
// else GetTempPathW.
std::filesystem::path system_temp_folder() {
  using TempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
  static TempPathFn fn = [] {
    auto two = windows::system_function<TempPathFn>(L"kernel32.dll", "GetTempPath2W");
    return two ? two : &GetTempPathW;
  }();
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = fn(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) return {};
  return std::filesystem::path(std::wstring(buffer, n));
}

}  // namespace

Result<std::filesystem::path> make_private_temp_dir(std::string_view prefix) {
  std::filesystem::path base = system_temp_folder();
  if (base.empty()) return fail("no temporary folder: " + windows::system_message(GetLastError()));
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  // The user's temporary folder is private to the user; a new folder there inherits that.
  // CreateDirectoryW fails on an existing name, so no one could have prepared it.
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < 32 && error == ERROR_ALREADY_EXISTS; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 6; ++i) name += kChars[rd() % 36];
    std::filesystem::path candidate = base / windows::wide(name);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
    error = GetLastError();
  }
  return fail("cannot create a temporary folder in " + windows::narrow(base.native()) + ": " +
              windows::system_message(error));
}

}  // namespace lumora::platform
