// The WebView2 backend: Win32 windows, one WebView2 environment whose user-data folder is the
// data folder, and the main thread's message loop.
#include "shell/host/webview2_host.hpp"

#include <algorithm>
#include <cstdio>

#include "shell/host/webview2_dev_trust.hpp"
#include "shell/host/webview2_options.hpp"
#include "shell/platform/startup_message.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora::host {

using platform::windows::narrow;
using platform::windows::wide;
using webview2::ComPtr;

namespace {

constexpr wchar_t kWindowClass[] = L"LumoraWindow";
constexpr wchar_t kDispatcherClass[] = L"LumoraDispatcher";
constexpr UINT kRunPosted = WM_APP + 1;
constexpr int kIconResource = 1;
// Development builds let the web view's developer tools open; release builds never.
#ifdef LUMORA_DEV_TOOLS
constexpr bool kDevTools = true;
#else
constexpr bool kDevTools = false;
#endif

using CreateEnvironmentFn =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using BrowserVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

template <class Fn>
Fn loader_function(HMODULE loader, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(loader, name)));
}

// Device-independent pixels to the window's (or, before it exists, the system's) pixels.
UINT dpi_of(HWND hwnd) {
  using DpiForWindowFn = UINT(WINAPI*)(HWND);
  using DpiForSystemFn = UINT(WINAPI*)();
  static auto for_window = reinterpret_cast<DpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  static auto for_system = reinterpret_cast<DpiForSystemFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
  if (hwnd && for_window) return for_window(hwnd);
  if (for_system) return for_system();
  return USER_DEFAULT_SCREEN_DPI;
}

// The DPI of a screen, before a window exists on it.
UINT dpi_of_monitor(HMONITOR monitor) {
  using DpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  static auto for_monitor = shcore ? reinterpret_cast<DpiForMonitorFn>(reinterpret_cast<void*>(
                                         GetProcAddress(shcore, "GetDpiForMonitor")))
                                   : nullptr;
  UINT x = 0, y = 0;
  if (for_monitor && SUCCEEDED(for_monitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x) {
    return x;
  }
  return dpi_of(nullptr);
}

int scaled(int dips, UINT dpi) {
  return MulDiv(dips, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// The outer size of a window whose client area is width x height device pixels.
SIZE outer_size(int width, int height, DWORD style, DWORD ex_style, UINT dpi) {
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static auto adjust_for_dpi = reinterpret_cast<AdjustForDpiFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  RECT r{0, 0, width, height};
  if (adjust_for_dpi) {
    adjust_for_dpi(&r, style, FALSE, ex_style, dpi);
  } else {
    AdjustWindowRectEx(&r, style, FALSE, ex_style);
  }
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Per-monitor DPI awareness, so sizes are device-independent pixels on every screen. lumora.exe
// has it from its manifest already (this call then changes nothing); programs without one, such
// as the backend's tests, get it here.
void become_dpi_aware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  auto set_context = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  if (set_context) set_context(reinterpret_cast<HANDLE>(-4));  // PER_MONITOR_AWARE_V2
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    // The first message, before CreateWindowExW has returned the handle: the record learns
    // its window here, or WM_NCCREATE would be answered for no window at all.
    auto* win = static_cast<WebView2Win*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    win->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(win));
  }
  auto* win = reinterpret_cast<WebView2Win*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (win && win->host) return win->host->on_window_message(win, hwnd, msg, wp, lp);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK dispatcher_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kRunPosted || msg == WM_TIMER) {
    auto* host = reinterpret_cast<WebView2Host*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (host && msg == kRunPosted) host->run_posted();
    if (host && msg == WM_TIMER) host->on_dispatcher_timer(wp);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Runs the message loop until `done` holds: start-up waits for WebView2's asynchronous
// creation this way, before the application's own loop exists.
template <class Pred>
bool pump_until(Pred done) {
  MSG msg;
  while (!done()) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // keep it for the real loop
      return false;
    }
    if (got < 0) return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

}  // namespace

namespace webview2 {

std::string describe(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string("HRESULT ") + code + ": " +
         platform::windows::system_message(static_cast<unsigned long>(hr));
}

}  // namespace webview2

WebView2Host::WebView2Host(const HostConfig& config) : config_(config) {}

WebView2Host::~WebView2Host() {
  *alive_ = false;
  // Windows first: their destroy handlers still reach this object.
  while (!windows_.empty()) DestroyWindow(windows_.all().front()->hwnd);
  env_.Reset();
  if (dispatcher_) DestroyWindow(dispatcher_);
  UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
  UnregisterClassW(kDispatcherClass, GetModuleHandleW(nullptr));
  if (icon_big_) DestroyIcon(icon_big_);
  if (icon_small_) DestroyIcon(icon_small_);
  // The loader stays loaded: the runtime's objects may still be released after this.
  CoUninitialize();
}

Result<void> WebView2Host::start() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return fail("cannot initialise COM: " + webview2::describe(hr));
  become_dpi_aware();

  // The loader ships beside the program; no other folder is searched for it.
  loader_ = LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                           LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!loader_) {
    return fail("WebView2Loader.dll is missing beside the program (" +
                platform::windows::system_message(GetLastError()) + "); reinstall Lumora");
  }
  auto version_of =
      loader_function<BrowserVersionFn>(loader_, "GetAvailableCoreWebView2BrowserVersionString");
  if (!version_of) return fail("WebView2Loader.dll is not the WebView2 loader");
  LPWSTR version = nullptr;
  hr = version_of(nullptr, &version);
  runtime_version_ = narrow(webview2::take(version));
  if (FAILED(hr) || runtime_version_.empty()) {
    return fail(std::string(platform::kMissingWebView2Runtime) + "; install it from " +
                std::string(platform::kWebView2DownloadPage) + " and start Lumora again" +
                (FAILED(hr) ? " (" + webview2::describe(hr) + ")" : std::string()));
  }
  if (!config_.dev_certificate_pem.empty()) {
    auto hash = webview2::spki_sha256_base64(config_.dev_certificate_pem);
    if (!hash) return fail("invalid development certificate: " + hash.error());
    dev_key_hash_ = *hash;
  }

  HINSTANCE instance = GetModuleHandleW(nullptr);
  icon_big_ =
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  icon_small_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), 0));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hIcon = icon_big_;
  wc.hIconSm = icon_small_;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc)) {
    return fail("cannot register the window class: " +
                platform::windows::system_message(GetLastError()));
  }
  WNDCLASSEXW dc{};
  dc.cbSize = sizeof dc;
  dc.lpfnWndProc = dispatcher_proc;
  dc.hInstance = instance;
  dc.lpszClassName = kDispatcherClass;
  RegisterClassExW(&dc);
  dispatcher_ = CreateWindowExW(0, kDispatcherClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, nullptr);
  if (!dispatcher_) {
    return fail("cannot create the message window: " +
                platform::windows::system_message(GetLastError()));
  }
  SetWindowLongPtrW(dispatcher_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  bool done = false;
  std::string failure;
  create_environment([&](std::string why) {
    failure = std::move(why);
    done = true;
  });
  if (!done && !pump_until([&] { return done; })) {
    return fail("cannot start WebView2: the start-up was interrupted");
  }
  if (!failure.empty()) return fail(failure);
  return {};
}

void WebView2Host::create_environment(std::function<void(std::string failure)> done) {
  auto create =
      loader_function<CreateEnvironmentFn>(loader_, "CreateCoreWebView2EnvironmentWithOptions");
  if (!create) return done("WebView2Loader.dll is not the WebView2 loader");
  ComPtr<ICoreWebView2EnvironmentOptions> options = webview2::make_environment_options();
  auto completed =
      webview2::Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                        ICoreWebView2Environment*>::make([this, done,
                                                          alive = alive_](
                                                             HRESULT hr,
                                                             ICoreWebView2Environment* env) {
        if (!*alive) return S_OK;
        if (FAILED(hr) || !env) {
          done("cannot start WebView2: " + webview2::describe(FAILED(hr) ? hr : E_POINTER));
        } else {
          env_ = env;
          watch_browser_process();
          done("");
        }
        return S_OK;
      });
  std::wstring folder = config_.data_folder.native();
  HRESULT hr = create(nullptr, folder.c_str(), options.Get(), completed.Get());
  if (FAILED(hr)) done("cannot start WebView2: " + webview2::describe(hr));
}

void WebView2Host::add_page_script(std::string source) {
  page_scripts_.push_back(std::move(source));
}

Result<void> WebView2Host::open_window(const WindowOptions& options) {
  auto win = create_window(options);
  if (!win) return fail(win.error());
  return {};
}

Result<WebView2Win*> WebView2Host::create_window(const WindowOptions& options) {
  auto owned = std::make_unique<WebView2Win>();
  owned->label = options.label;
  auto added = windows_.add(std::move(owned));
  if (!added) return fail(added.error());
  WebView2Win* win = *added;
  win->host = this;
  win->options = options;
  win->opening = std::make_shared<WebView2Opening>();
  auto opening = win->opening;
  const std::string label = options.label;

  DWORD style = options.decorations ? WS_OVERLAPPEDWINDOW : WS_POPUP | WS_THICKFRAME;
  if (!options.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  DWORD ex_style = 0;
  std::wstring title = wide(options.title.empty() ? config_.app_name : options.title);
  // Sizes are device-independent pixels of the screen the window is on. It is made at its size
  // for the primary screen, where new windows open; on a screen of another scale it is sized
  // again once it exists and knows its own DPI.
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  UINT dpi = dpi_of_monitor(primary);
  SIZE size =
      outer_size(scaled(options.width, dpi), scaled(options.height, dpi), style, ex_style, dpi);
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (options.center) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfoW(primary, &mi);
    x = std::max<int>(mi.rcWork.left,
                      mi.rcWork.left + (mi.rcWork.right - mi.rcWork.left - size.cx) / 2);
    y = std::max<int>(mi.rcWork.top,
                      mi.rcWork.top + (mi.rcWork.bottom - mi.rcWork.top - size.cy) / 2);
  }
  HWND hwnd = CreateWindowExW(ex_style, kWindowClass, title.c_str(), style, x, y, size.cx, size.cy,
                              nullptr, nullptr, GetModuleHandleW(nullptr), win);
  if (!hwnd) {
    std::string reason = platform::windows::system_message(GetLastError());
    // A window destroyed during its creation has already left the registry (WM_DESTROY).
    if (WebView2Win* left = windows_.find(label)) windows_.remove(left);
    return fail("cannot create the window \"" + label + "\": " + reason);
  }
  if (UINT own = dpi_of(hwnd); own != dpi) {
    size =
        outer_size(scaled(options.width, own), scaled(options.height, own), style, ex_style, own);
    SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }

  int show = options.maximized ? SW_SHOWMAXIMIZED : options.focus ? SW_SHOW : SW_SHOWNOACTIVATE;
  if (options.visible) ShowWindow(hwnd, show);
  if (options.fullscreen) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    SetWindowLongPtrW(hwnd, GWL_STYLE, WS_POPUP | (options.visible ? WS_VISIBLE : 0));
    SetWindowPos(hwnd, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top,
                 mi.rcMonitor.right - mi.rcMonitor.left, mi.rcMonitor.bottom - mi.rcMonitor.top,
                 SWP_FRAMECHANGED);
  }

  create_view(win);
  // At start-up the window waits until its first page is on its way, so a web view or page
  // script that can't be made ends the start-up with its reason instead of a blank window.
  if (!running_) {
    pump_until([&] { return opening->settled; });
    if (!opening->failure.empty()) return fail(opening->failure);
    WebView2Win* now = windows_.find(label);
    if (!now || now != win) return fail("the window \"" + label + "\" closed while it opened");
  }
  return win;
}

// The window's web view; asynchronous, then attach_view.
void WebView2Host::create_view(WebView2Win* win) {
  ViewId id = win->id;
  auto completed =
      webview2::Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                        ICoreWebView2Controller*>::make([this, id,
                                                         alive = alive_](
                                                            HRESULT hr,
                                                            ICoreWebView2Controller* c) {
        WebView2Win* w = *alive ? windows_.find(id) : nullptr;
        if (!w) {
          if (c) c->Close();  // the window went before its web view came
          return S_OK;
        }
        if (FAILED(hr) || !c) {
          opening_failed(
              w, "cannot create the web view: " + webview2::describe(FAILED(hr) ? hr : E_POINTER));
          return S_OK;
        }
        if (auto attached = attach_view(w, c); !attached) {
          c->Close();
          w->controller.Reset();
          w->view.Reset();
          opening_failed(w, attached.error());
        }
        return S_OK;
      });
  if (!env_) return opening_failed(win, "the web engine is starting again; try once more");
  HRESULT hr = env_->CreateCoreWebView2Controller(win->hwnd, completed.Get());
  if (FAILED(hr)) opening_failed(win, "cannot create the web view: " + webview2::describe(hr));
}

Result<void> WebView2Host::attach_view(WebView2Win* win, ICoreWebView2Controller* controller) {
  ComPtr<ICoreWebView2> view;
  HRESULT hr = controller->get_CoreWebView2(&view);
  if (FAILED(hr) || !view) return fail("cannot create the web view: " + webview2::describe(hr));
  // The policy needs downloads (ICoreWebView2_4) and per-request certificate decisions
  // (ICoreWebView2_14); an older runtime answers neither.
  for (const IID* needed : {&IID_ICoreWebView2_4, &IID_ICoreWebView2_14}) {
    ComPtr<IUnknown> probe;
    if (FAILED(view->QueryInterface(*needed, reinterpret_cast<void**>(probe.GetAddressOf())))) {
      return fail("the Microsoft Edge WebView2 Runtime " + runtime_version_ +
                  " is too old for Lumora; update it and start Lumora again");
    }
  }
  win->controller = controller;
  win->view = view;
  RECT bounds;
  GetClientRect(win->hwnd, &bounds);
  controller->put_Bounds(bounds);
  controller->put_IsVisible(TRUE);

  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view->get_Settings(&settings))) {
    settings->put_IsZoomControlEnabled(win->options.zoom_hotkeys);
    settings->put_AreDevToolsEnabled(config_.automation || kDevTools);
    settings->put_AreDefaultContextMenusEnabled(config_.automation || kDevTools);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsBuiltInErrorPageEnabled(TRUE);
    settings->put_AreHostObjectsAllowed(FALSE);  // the bridge is web messages only
    // The browser's own keys (F5 reload, Ctrl+P print, Alt+Left back, F12 ...) only where the
    // developer tools are: a member's reload would drop the page's state, a print or a back
    // step has nothing to do on it.
    ComPtr<ICoreWebView2Settings3> keys;
    if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3,
                                           reinterpret_cast<void**>(keys.GetAddressOf())))) {
      keys->put_AreBrowserAcceleratorKeysEnabled(config_.automation || kDevTools);
    }
  }
  if (win->options.title_follows_document && win->options.title.empty()) {
    EventRegistrationToken token;
    HWND hwnd = win->hwnd;
    view->add_DocumentTitleChanged(
        webview2::Handler<ICoreWebView2DocumentTitleChangedEventHandler,
                          IID_ICoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2*,
                          IUnknown*>::make([hwnd](ICoreWebView2* v, IUnknown*) {
          LPWSTR title = nullptr;
          if (SUCCEEDED(v->get_DocumentTitle(&title))) {
            SetWindowTextW(hwnd, webview2::take(title).c_str());
          }
          return S_OK;
        }).Get(),
        &token);
  }
  install_policy(win);
  install_dev_trust(win);
  install_scheme(win);
  install_close(win);
  install_recovery(win);
  // A window that opened focused hands its keyboard focus to the page.
  if (GetFocus() == win->hwnd || (win->options.focus && win->options.visible)) {
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  install_bridge(win);  // navigates once its scripts are in place (then opened())
  return {};
}

void WebView2Host::opened(WebView2Win* win) {
  if (win->opening) win->opening->settled = true;
  win->opening.reset();
}

void WebView2Host::opening_failed(WebView2Win* win, const std::string& reason) {
  std::shared_ptr<WebView2Opening> opening = std::move(win->opening);
  if (opening) {
    opening->failure = reason;
    opening->settled = true;
  }
  // After start-up nobody waits for the window: its reason goes to the log.
  if (running_) {
    std::fprintf(stderr, "Lumora: the window \"%s\" could not open: %s\n", win->label.c_str(),
                 reason.c_str());
    std::fflush(stderr);
  }
  DestroyWindow(win->hwnd);
}

std::vector<std::string> WebView2Host::window_labels() const { return windows_.labels(); }

bool WebView2Host::close_window(const std::string& label, std::function<void()> done) {
  WebView2Win* win = windows_.find(label);
  if (!win) return false;
  windows_.when_gone(label, std::move(done));
  begin_close(win);
  return true;
}

bool WebView2Host::view_alive(ViewId view) const { return windows_.find(view) != nullptr; }

void WebView2Host::eval(ViewId view, const std::string& script) {
  WebView2Win* win = windows_.find(view);
  if (!win || !win->view) return;
  win->view->ExecuteScript(wide(script).c_str(), nullptr);
}

void WebView2Host::post(std::function<void()> fn) {
  {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(fn));
  }
  PostMessageW(dispatcher_, kRunPosted, 0, 0);
}

void WebView2Host::run_posted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(posted_mutex_);
    batch.swap(posted_);
  }
  for (auto& fn : batch) fn();
}

void WebView2Host::quit(int code) {
  exit_code_ = code;
  quitting_ = true;
  if (running_) PostQuitMessage(code);
}

int WebView2Host::run() {
  if (quitting_) return exit_code_;
  running_ = true;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  running_ = false;
  return exit_code_;
}

LRESULT WebView2Host::on_window_message(WebView2Win* win, HWND hwnd, UINT msg, WPARAM wp,
                                        LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      // Minimized, the web view keeps its size and stays visible: a 0x0 or hidden view is a
      // hidden page to the engine, whose timers and players it throttles, and the tiles and the
      // 5 s heartbeat must keep their pace (packaging/windows/README.md).
      if (wp == SIZE_MINIMIZED) return 0;
      if (win->controller) {
        RECT bounds;
        GetClientRect(hwnd, &bounds);
        win->controller->put_Bounds(bounds);
      }
      return 0;
    case WM_MOVE:
      if (win->controller) win->controller->NotifyParentWindowPositionChanged();
      return 0;
    case WM_SETFOCUS:
      if (win->controller) win->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      UINT dpi = dpi_of(hwnd);
      DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
      DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
      const WindowOptions& o = win->options;
      if (o.min_width || o.min_height) {
        SIZE min = outer_size(scaled(o.min_width.value_or(0), dpi),
                              scaled(o.min_height.value_or(0), dpi), style, ex_style, dpi);
        if (o.min_width) info->ptMinTrackSize.x = min.cx;
        if (o.min_height) info->ptMinTrackSize.y = min.cy;
      }
      if (o.max_width || o.max_height) {
        SIZE max = outer_size(scaled(o.max_width.value_or(0), dpi),
                              scaled(o.max_height.value_or(0), dpi), style, ex_style, dpi);
        if (o.max_width) info->ptMaxTrackSize.x = max.cx;
        if (o.max_height) info->ptMaxTrackSize.y = max.cy;
      }
      return 0;
    }
    case 0x02E0: {  // WM_DPICHANGED: take the size Windows suggests for the new screen
      auto* r = reinterpret_cast<RECT*>(lp);
      SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_TIMER:
      if (wp == kCloseTimer) close_timed_out(win);
      if (wp == kRecoveryTimer) recovery_due(win);
      return 0;
    case WM_CLOSE:
      // No close handler of its own: the window always goes, once its page has left.
      begin_close(win);
      return 0;
    case WM_DESTROY:
      window_destroyed(win);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

void WebView2Host::window_destroyed(WebView2Win* win) {
  auto gone = windows_.remove(win);
  if (!gone.win) return;
  KillTimer(gone.win->hwnd, kCloseTimer);
  KillTimer(gone.win->hwnd, kRecoveryTimer);
  SetWindowLongPtrW(gone.win->hwnd, GWLP_USERDATA, 0);
  if (gone.win->opening) {
    gone.win->opening->failure = "the window \"" + gone.win->label + "\" closed while it opened";
    gone.win->opening->settled = true;
  }
  if (gone.win->controller) gone.win->controller->Close();
  if (on_view_gone) on_view_gone(gone.win->id);
  for (auto& done : gone.waiting) done();
  // The application ends when its last window is closed.
  if (windows_.empty() && !quitting_) quit(0);
}

Result<std::unique_ptr<Host>> create_host(const HostConfig& config) {
  auto host = std::make_unique<WebView2Host>(config);
  if (auto started = host->start(); !started) return fail(started.error());
  return std::unique_ptr<Host>(std::move(host));
}

}  // namespace lumora::host
