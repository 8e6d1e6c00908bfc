// A window brought to the front (a later launch of the program knocked, single_instance.hpp):
// out of the taskbar if minimized, in the foreground, and its page keyboard-focused.
#include "shell/host/webview2_host.hpp"

namespace lumora::host {

bool WebView2Host::present_window(const std::string& label) {
  WebView2Win* win = windows_.find(label);
  if (!win) return false;
  if (IsIconic(win->hwnd) || !IsWindowVisible(win->hwnd)) ShowWindow(win->hwnd, SW_RESTORE);
  // Windows lets this process take the foreground: the later launch, which the user started,
  // allowed it before it knocked.
  SetForegroundWindow(win->hwnd);
  if (win->controller) win->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  return true;
}

}  // namespace lumora::host
