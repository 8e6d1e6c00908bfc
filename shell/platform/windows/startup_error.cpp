/*
 * Reports a startup failure in one of two ways: as a line on standard error when that handle is
 * usable, otherwise in a message box worded for the user's display language. When the message
 * offers a download, Yes opens the page through the shell.
 */
#include "shell/platform/startup_error.hpp"

#include <windows.h>

#include <shellapi.h>

#include "shell/platform/startup_message.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora::platform {

namespace {

// The system's display language, as one of the page's three.
const char* system_language() {
  // Regional variants share a primary language, so Portuguese of Brazil and of Portugal both give
  // "pt".
  switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
    case LANG_PORTUGUESE:
      return "pt";
    case LANG_SPANISH:
      return "es";
    default:
      return "en";
  }
}

}  // namespace

void show_startup_error(const std::string& line) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  // A process may have no standard error, which gives null; only then, or with an unusable handle,
  // does the box appear.
  if (err && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) {
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  StartupMessage message = startup_message(line, system_language());
  const UINT buttons = message.offers_download ? MB_YESNO : MB_OK;
  int answer = MessageBoxW(nullptr, windows::wide(message.text).c_str(), L"Lumora",
                           buttons | MB_ICONERROR | MB_SETFOREGROUND);
  if (message.offers_download && answer == IDYES) {
    ShellExecuteW(nullptr, L"open", windows::wide(kWebView2DownloadPage).c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
}

}  // namespace lumora::platform
