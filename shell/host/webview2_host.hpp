/*
 * Declares the state behind the Windows host: one record per window pairs an HWND with its
 * WebView2 controller and view. The host owns these records by label, while calls such as eval
 * name a view by its ViewId. The install_ methods take a record and hook up its view;
 * install_policy dereferences that view, so it needs one that already exists.
 */
#pragma once
// The WebView2 backend of the host. Private to shell/host: the only code that sees WebView2.
#include <windows.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/host/host.hpp"
#include "shell/host/webview2_com.hpp"

namespace lumora::host {

class WebView2Host;

struct WebView2Win {
  WebView2Host* host = nullptr;
  std::string label;
  // The content-loading handler captures this number rather than the record's pointer, so it
  // touches no record when it fires.
  ViewId id = 0;
  HWND hwnd = nullptr;
  WindowOptions options;
  webview2::ComPtr<ICoreWebView2Controller> controller;
  webview2::ComPtr<ICoreWebView2> view;  // null until the controller has been created
};

class WebView2Host final : public Host {
 public:
  explicit WebView2Host(const HostConfig& config);
  ~WebView2Host() override;
  Result<void> start();

  void add_page_script(std::string source) override;
  Result<void> open_window(const WindowOptions& options) override;
  std::vector<std::string> window_labels() const override;
  bool close_window(const std::string& label, std::function<void()> done) override;
  bool view_alive(ViewId view) const override;
  void eval(ViewId view, const std::string& script) override;
  void post(std::function<void()> fn) override;
  void quit(int code) override;
  int run() override;

  // Window procedure, through the window's user data.
  LRESULT on_window_message(WebView2Win* win, UINT msg, WPARAM wp, LPARAM lp);
  void run_posted();

 private:
  Result<void> create_environment();
  Result<WebView2Win*> create_window(const WindowOptions& options);
  void attach_view(WebView2Win* win, HRESULT hr, ICoreWebView2Controller* controller);
  void window_destroyed(WebView2Win* win);
  WebView2Win* find(ViewId id) const;

  // webview2_bridge.cpp
  void install_bridge(WebView2Win* win);
  // webview2_scheme.cpp
  void install_scheme(WebView2Win* win);
  // webview2_policy.cpp
  void install_policy(WebView2Win* win);

  HostConfig config_;
  HMODULE loader_ = nullptr;
  webview2::ComPtr<ICoreWebView2Environment> env_;
  std::vector<std::string> page_scripts_;
  // The unique_ptr keeps a record's address fixed while other entries come and go; raw WebView2Win
  // pointers are borrowed and die with their entry.
  std::map<std::string, std::unique_ptr<WebView2Win>> windows_;
  std::map<std::string, std::vector<std::function<void()>>> closing_;
  // Starts at 1, so the first number differs from the 0 that a new WebView2Win carries.
  ViewId next_view_ = 1;
  HWND dispatcher_ = nullptr;  // message-only window that runs posted work
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  HICON icon_big_ = nullptr;
  HICON icon_small_ = nullptr;
  int exit_code_ = 0;
  bool quitting_ = false;
  bool running_ = false;
};

}  // namespace lumora::host
