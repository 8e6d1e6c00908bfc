#pragma once
// The WebView2 backend of the host. Private to shell/host: the only code that sees WebView2.
#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/host/host_base.hpp"
#include "shell/host/recovery_pace.hpp"
#include "shell/host/webview2_com.hpp"

namespace lumora::host {

class WebView2Host;

// The timer that ends a window's wait for its page to leave (webview2_close.cpp).
inline constexpr UINT_PTR kCloseTimer = 1;
// The timer of a window's recovery that waits its turn (webview2_recovery.cpp).
inline constexpr UINT_PTR kRecoveryTimer = 2;

// What a window does when its recovery's turn comes.
enum class WebView2Recovery { none, reload, new_view, frames_back };

// How a window's first page is coming along; start-up waits for it.
struct WebView2Opening {
  bool settled = false;
  std::string failure;  // why the window could not show its page
};

struct WebView2Win : WindowRecord {
  WebView2Host* host = nullptr;
  HWND hwnd = nullptr;
  WindowOptions options;
  webview2::ComPtr<ICoreWebView2Controller> controller;
  webview2::ComPtr<ICoreWebView2> view;  // null until the controller has been created
  std::shared_ptr<WebView2Opening> opening;
  std::string page;      // the top document's address, for a page brought back after a failure
  bool closing = false;  // leaving its page before the window goes (webview2_close.cpp)
  // webview2_recovery.cpp: the recovery waiting for its turn, spaced out when they follow one
  // another, and the frames whose tiles the page keeps down until then.
  RecoveryPace recovery_pace;
  WebView2Recovery pending = WebView2Recovery::none;
  std::vector<std::string> resting_frames;
};

class WebView2Host final : public HostBase<WebView2Win> {
 public:
  explicit WebView2Host(const HostConfig& config);
  ~WebView2Host() override;
  Result<void> start();

  bool present_window(const std::string& label) override;  // webview2_present.cpp
  void post(std::function<void()> fn) override;

  // Window procedure, through the window's user data.
  LRESULT on_window_message(WebView2Win* win, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void run_posted();
  void on_dispatcher_timer(UINT_PTR timer);  // webview2_recovery.cpp

 private:
  // The environment arrives asynchronously: done runs with the failure, or "" once env_ is set.
  void create_environment(std::function<void(std::string failure)> done);
  Result<void> make_window(WebView2Win& win, const WindowOptions& options) override;
  void destroy_window(WebView2Win& win) override;
  void close_as_user(WebView2Win& win) override;
  void release_window(WebView2Win& win) override;
  void evaluate(WebView2Win& win, const std::string& script) override;
  void run_loop() override;
  void stop_loop(int code) override;
  void create_view(WebView2Win* win);
  Result<void> attach_view(WebView2Win* win, ICoreWebView2Controller* controller);
  // The window's first page could not be shown: start-up fails; later, the window goes.
  void opening_failed(WebView2Win* win, const std::string& reason);
  void opened(WebView2Win* win);

  // webview2_bridge.cpp: the page scripts and the bridge, then the first navigation.
  void install_bridge(WebView2Win* win);
  void navigate_first(WebView2Win* win);
  // webview2_scheme.cpp
  void install_scheme(WebView2Win* win);
  // webview2_policy.cpp
  void install_policy(WebView2Win* win);
  // webview2_close.cpp: a window leaves its page (so the page's unload handlers run) and then
  // goes; the page's own window.close() takes the same way.
  void begin_close(WebView2Win* win);
  void install_close(WebView2Win* win);
  void close_timed_out(WebView2Win* win);
  // webview2_recovery.cpp: a failed render or browser process brings the page back.
  void install_recovery(WebView2Win* win);
  void watch_browser_process();  // once env_ is set
  void process_failed(WebView2Win* win, ICoreWebView2* sender,
                      COREWEBVIEW2_PROCESS_FAILED_KIND kind, std::vector<std::string> frames);
  void recover_later(WebView2Win* win, WebView2Recovery what);
  void recovery_due(WebView2Win* win);
  void frames_failed(WebView2Win* win, const std::vector<std::string>& frames);
  void browser_failed();
  void browser_exited(ICoreWebView2Environment* env);
  void start_browser_again();
  // webview2_dev_trust.cpp: development builds accept the development certificate for the
  // development hosts, one request at a time.
  void install_dev_trust(WebView2Win* win);

  HostConfig config_;
  HMODULE loader_ = nullptr;
  std::string runtime_version_;
  std::string dev_key_hash_;  // the development certificate's key, when one is trusted
  webview2::ComPtr<ICoreWebView2Environment> env_;
  HWND dispatcher_ = nullptr;  // message-only window that runs posted work
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  HICON icon_big_ = nullptr;
  HICON icon_small_ = nullptr;
  // After its browser process failed, the environment is made anew once the old one has let
  // the data folder go (webview2_recovery.cpp).
  enum class BrowserRecovery { none, awaiting_exit, waiting, starting };
  BrowserRecovery browser_recovery_ = BrowserRecovery::none;
  RecoveryPace browser_pace_;
  EventRegistrationToken browser_exited_token_{};
  // False once this host is gone: the runtime may still complete what it was asked before.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumora::host
