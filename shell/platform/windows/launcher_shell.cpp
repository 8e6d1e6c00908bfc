#include "shell/platform/launcher.hpp"

#include <windows.h>

#include <shellapi.h>

#include "shell/platform/windows/wide.hpp"

namespace lumora::platform {

void open_with_default_handler(const std::string& url) {
  // Fire and forget: the handler's success is not ours to report.
  std::wstring target = windows::wide(url);
  ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace lumora::platform
