#pragma once
// Window sizes on Windows: WindowOptions are device-independent pixels, Win32 wants the device
// pixels of the screen a window is on, outer size (frame included) rather than client area.
#include <windows.h>

#include "shell/host/host.hpp"

namespace lumora::host::webview2 {

// Per-monitor DPI awareness, so sizes are device-independent pixels on every screen.
void become_dpi_aware();

// The window's DPI, or before it exists the system's.
UINT dpi_of(HWND hwnd);

// The outer size of a window in this style whose client area is width x height
// device-independent pixels at dpi.
SIZE outer_size(int width, int height, DWORD style, DWORD ex_style, UINT dpi);

// Where a new window is made: at its size for the primary screen, where new windows open, and
// in the middle of its work area when the options ask for it (else where Windows puts it).
struct Placement {
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  SIZE size{};
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  DWORD style = 0;
  DWORD ex_style = 0;
};
Placement initial_placement(const WindowOptions& options, DWORD style, DWORD ex_style);

// A window made for another scale than its screen's is sized again at its own DPI.
void fit_to_own_dpi(HWND hwnd, const WindowOptions& options, const Placement& made);

// The whole screen the window is on, without a frame.
void cover_screen(HWND hwnd, bool visible);

// WM_GETMINMAXINFO: the options' size limits as outer sizes at the window's DPI.
void apply_size_limits(HWND hwnd, const WindowOptions& options, MINMAXINFO* info);

}  // namespace lumora::host::webview2
