/*
 * Writes the line to standard error when that handle leads somewhere, and otherwise shows it in a
 * dialog, which holds the caller until the member closes it.
 */
#include "shell/platform/startup_error.hpp"

#include <windows.h>

#include "shell/platform/windows/wide.hpp"

namespace lumora::platform {

void show_startup_error(const std::string& line) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) {
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  MessageBoxW(nullptr, windows::wide(line).c_str(), L"Lumora", MB_OK | MB_ICONERROR);
}

}  // namespace lumora::platform
