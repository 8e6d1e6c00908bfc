/*
 * Converts window sizes given in DPI-independent client units into outer sizes in device pixels,
 * and places windows with them. initial_placement computes a size before the window exists, from
 * the primary screen's DPI; fit_to_own_dpi takes that Placement once the window exists and
 * corrects the size if its DPI differs. apply_size_limits uses the same conversion, outer_size, so
 * limits and sizes agree. Functions that some Windows versions lack are looked up at run time,
 * with a fallback for each measurement.
 */
#include "shell/host/webview2_geometry.hpp"

#include <algorithm>

#include "shell/platform/windows/module_function.hpp"

namespace lumora::host::webview2 {

using platform::windows::module_function;
using platform::windows::system_function;

namespace {

// The DPI of a screen, before a window exists on it.
UINT dpi_of_monitor(HMONITOR monitor) {
  using DpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Loaded once and never freed, so the function pointer kept below stays valid.
  static HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  static auto for_monitor = module_function<DpiForMonitorFn>(shcore, "GetDpiForMonitor");
  UINT x = 0, y = 0;
  if (for_monitor && SUCCEEDED(for_monitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x) {
    return x;
  }
  return dpi_of(nullptr);
}

int scaled(int dips, UINT dpi) {
  // MulDiv rounds to the nearest pixel and multiplies in 64 bits: 800 at 144 DPI is 800 * 144 / 96
  // = 1200.
  return MulDiv(dips, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// The outer size of a window whose client area is width x height device pixels.
SIZE frame_around(int width, int height, DWORD style, DWORD ex_style, UINT dpi) {
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static auto adjust_for_dpi =
      system_function<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  // The adjustment moves the left and top edges below zero, so the size is a difference of edges:
  // -8, -31, 808, 608 gives 816 x 639.
  RECT r{0, 0, width, height};
  if (adjust_for_dpi) {
    adjust_for_dpi(&r, style, FALSE, ex_style, dpi);
  } else {
    // This older call takes no DPI, so the frame is not sized for the one passed in.
    AdjustWindowRectEx(&r, style, FALSE, ex_style);
  }
  return SIZE{r.right - r.left, r.bottom - r.top};
}

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
DWORD ex_style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)); }

}  // namespace

// lumora.exe has it from its manifest already (this call then changes nothing); programs
// without one, such as the backend's tests, get it here.
void become_dpi_aware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  // Has to run before the process creates windows, as the awareness can't be changed afterwards.
  auto set_context = system_function<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext");
  if (set_context) set_context(reinterpret_cast<HANDLE>(-4));  // PER_MONITOR_AWARE_V2
}

// A null window asks for the system's DPI, which is also the fallback when the per-window function
// is absent; the last resort is 96, meaning no scaling.
UINT dpi_of(HWND hwnd) {
  using DpiForWindowFn = UINT(WINAPI*)(HWND);
  using DpiForSystemFn = UINT(WINAPI*)();
  static auto for_window = system_function<DpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  static auto for_system = system_function<DpiForSystemFn>(L"user32.dll", "GetDpiForSystem");
  if (hwnd && for_window) return for_window(hwnd);
  if (for_system) return for_system();
  return USER_DEFAULT_SCREEN_DPI;
}

// Scales the client area first and adds the frame afterwards, because the frame is already
// measured in device pixels.
SIZE outer_size(int width, int height, DWORD style, DWORD ex_style, UINT dpi) {
  return frame_around(scaled(width, dpi), scaled(height, dpi), style, ex_style, dpi);
}

// The DPI and both styles are kept in the result, so that fit_to_own_dpi can tell what the size
// was computed for.
Placement initial_placement(const WindowOptions& options, DWORD style, DWORD ex_style) {
  Placement p;
  p.style = style;
  p.ex_style = ex_style;
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  p.dpi = dpi_of_monitor(primary);
  p.size = outer_size(options.width, options.height, style, ex_style, p.dpi);
  if (options.center) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfoW(primary, &mi);
    // Centred in the work area, which leaves out the taskbar. A window wider than that keeps its
    // left edge on the screen: 2000 in a work area of 0 to 1920 would start at -40, and max makes
    // it 0.
    p.x = std::max<int>(mi.rcWork.left,
                        mi.rcWork.left + (mi.rcWork.right - mi.rcWork.left - p.size.cx) / 2);
    p.y = std::max<int>(mi.rcWork.top,
                        mi.rcWork.top + (mi.rcWork.bottom - mi.rcWork.top - p.size.cy) / 2);
  }
  return p;
}

// The window may have landed on a screen with another DPI than the one assumed. The size is
// computed again from the options, not scaled from the old pixels, so rounding doesn't add up.
void fit_to_own_dpi(HWND hwnd, const WindowOptions& options, const Placement& made) {
  UINT own = dpi_of(hwnd);
  if (own == made.dpi) return;
  SIZE size = outer_size(options.width, options.height, made.style, made.ex_style, own);
  SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

void cover_screen(HWND hwnd, bool visible) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
  // This replaces the whole style, which drops the caption and borders. Visibility is a style bit
  // too, so it has to be passed in again or the window would lose it.
  SetWindowLongPtrW(hwnd, GWL_STYLE, WS_POPUP | (visible ? WS_VISIBLE : 0));
  // The full monitor rectangle is used, so the taskbar's area is covered as well. SWP_FRAMECHANGED
  // makes Windows apply the new style to the frame.
  SetWindowPos(hwnd, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top,
               mi.rcMonitor.right - mi.rcMonitor.left, mi.rcMonitor.bottom - mi.rcMonitor.top,
               SWP_FRAMECHANGED);
}

// Converts the limits at each call with the window's present DPI and styles, so they follow a move
// to another screen. Limits that aren't set leave the values already in info.
void apply_size_limits(HWND hwnd, const WindowOptions& o, MINMAXINFO* info) {
  UINT dpi = dpi_of(hwnd);
  DWORD style = style_of(hwnd), ex_style = ex_style_of(hwnd);
  if (o.min_width || o.min_height) {
    // A missing dimension goes in as 0 only to complete the call; its result is not copied below.
    SIZE min = outer_size(o.min_width.value_or(0), o.min_height.value_or(0), style, ex_style, dpi);
    if (o.min_width) info->ptMinTrackSize.x = min.cx;
    if (o.min_height) info->ptMinTrackSize.y = min.cy;
  }
  if (o.max_width || o.max_height) {
    SIZE max = outer_size(o.max_width.value_or(0), o.max_height.value_or(0), style, ex_style, dpi);
    if (o.max_width) info->ptMaxTrackSize.x = max.cx;
    if (o.max_height) info->ptMaxTrackSize.y = max.cy;
  }
}

}  // namespace lumora::host::webview2
