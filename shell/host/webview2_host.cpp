// The WebView2 backend: Win32 windows, one WebView2 environment whose user-data folder is the
// data folder, and the main thread's message loop.
#include "shell/host/webview2_host.hpp"

#include <cstdio>

#include "shell/host/webview2_dev_trust.hpp"
#include "shell/host/webview2_geometry.hpp"
#include "shell/host/webview2_options.hpp"
#include "shell/platform/startup_message.hpp"
#include "shell/platform/windows/module_function.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora::host {

using platform::windows::module_function;
using platform::windows::narrow;
using platform::windows::wide;
using webview2::ComPtr;

namespace {

constexpr wchar_t kWindowClass[] = L"LumoraWindow";
constexpr wchar_t kDispatcherClass[] = L"LumoraDispatcher";
// Numbers from WM_APP up are free for an application's own messages, so this one cannot collide
// with a system message.
constexpr UINT kRunPosted = WM_APP + 1;
constexpr int kIconResource = 1;

using CreateEnvironmentFn =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using BrowserVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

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
  // The condition is tested again only after a message has been dispatched, so whatever fulfils it
  // must itself arrive through this thread's message queue, as WebView2's completion callbacks do.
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

// The text has ten characters, such as 0x80070002, and fits the buffer with its null. The cast
// matches %lX, as HRESULT is signed.
std::string describe(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string("HRESULT ") + code + ": " +
         platform::windows::system_message(static_cast<unsigned long>(hr));
}

}  // namespace webview2

// Only stores the configuration. Everything that can fail is in start(), which can return a
// reason.
WebView2Host::WebView2Host(const HostConfig& config) : config_(config) {}

WebView2Host::~WebView2Host() {
  *alive_ = false;
  // Windows first: their destroy handlers still reach this object.
  destroy_all_windows();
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
  webview2::become_dpi_aware();

  // The loader ships beside the program; no other folder is searched for it.
  loader_ = LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                           LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!loader_) {
    return fail("WebView2Loader.dll is missing beside the program (" +
                platform::windows::system_message(GetLastError()) + "); reinstall Lumora");
  }
  auto version_of =
      module_function<BrowserVersionFn>(loader_, "GetAvailableCoreWebView2BrowserVersionString");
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
      module_function<CreateEnvironmentFn>(loader_, "CreateCoreWebView2EnvironmentWithOptions");
  if (!create) return done("WebView2Loader.dll is not the WebView2 loader");
  ComPtr<ICoreWebView2EnvironmentOptions> options = webview2::make_environment_options();
  auto completed = webview2::handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this, done, alive = alive_](HRESULT hr, ICoreWebView2Environment* env) {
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

Result<void> WebView2Host::make_window(WebView2Win& record, const WindowOptions& options) {
  WebView2Win* win = &record;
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
  webview2::Placement at = webview2::initial_placement(options, style, ex_style);
  HWND hwnd = CreateWindowExW(ex_style, kWindowClass, title.c_str(), style, at.x, at.y, at.size.cx,
                              at.size.cy, nullptr, nullptr, GetModuleHandleW(nullptr), win);
  if (!hwnd) {
    std::string reason = platform::windows::system_message(GetLastError());
    return fail("cannot create the window \"" + label + "\": " + reason);
  }
  webview2::fit_to_own_dpi(hwnd, options, at);

  int show = options.maximized ? SW_SHOWMAXIMIZED : options.focus ? SW_SHOW : SW_SHOWNOACTIVATE;
  if (options.visible) ShowWindow(hwnd, show);
  if (options.fullscreen) webview2::cover_screen(hwnd, options.visible);

  create_view(win);
  // At start-up the window waits until its first page is on its way, so a web view or page
  // script that can't be made ends the start-up with its reason instead of a blank window.
  if (!running()) {
    pump_until([&] { return opening->settled; });
    if (!opening->failure.empty()) return fail(opening->failure);
    WebView2Win* now = windows_.find(label);
    if (!now || now != win) return fail("the window \"" + label + "\" closed while it opened");
  }
  return {};
}

void WebView2Host::destroy_window(WebView2Win& win) { DestroyWindow(win.hwnd); }

void WebView2Host::close_as_user(WebView2Win& win) { begin_close(&win); }

void WebView2Host::evaluate(WebView2Win& win, const std::string& script) {
  if (win.view) win.view->ExecuteScript(wide(script).c_str(), nullptr);
}

void WebView2Host::post(std::function<void()> fn) {
  {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(fn));
  }
  // Sent after the function is in the queue, so the message cannot be handled before there is
  // something to run.
  PostMessageW(dispatcher_, kRunPosted, 0, 0);
}

void WebView2Host::run_posted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(posted_mutex_);
    // The whole queue is taken under the lock and run without it, so a function may call post()
    // without deadlock; what it posts waits for the next message. After two quick posts, the first
    // message can run both and the second finds an empty queue.
    batch.swap(posted_);
  }
  for (auto& fn : batch) fn();
}

void WebView2Host::stop_loop(int code) { PostQuitMessage(code); }

void WebView2Host::run_loop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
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
    case WM_GETMINMAXINFO:
      webview2::apply_size_limits(hwnd, win->options, reinterpret_cast<MINMAXINFO*>(lp));
      return 0;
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
      window_ended(win);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

void WebView2Host::release_window(WebView2Win& win) {
  KillTimer(win.hwnd, kCloseTimer);
  KillTimer(win.hwnd, kRecoveryTimer);
  SetWindowLongPtrW(win.hwnd, GWLP_USERDATA, 0);
  if (win.opening) {
    win.opening->failure = "the window \"" + win.label + "\" closed while it opened";
    win.opening->settled = true;
  }
  if (win.controller) win.controller->Close();
}

Result<std::unique_ptr<Host>> create_host(const HostConfig& config) {
  auto host = std::make_unique<WebView2Host>(config);
  if (auto started = host->start(); !started) return started.failure();
  return std::unique_ptr<Host>(std::move(host));
}

}  // namespace lumora::host
