// A failed web process brings its page back by itself, as Microsoft's "Handling process-related
// events in WebView2" describes per kind, and as the GTK backend promises (gtk_recovery.cpp):
// - the main frame's render process ended: the page is reloaded;
// - it stopped answering (reported again every few seconds until it answers): the web view is
//   closed and a new one made, since the hung process keeps the old one;
// - a frame's render process ended: its frames show an error page; the page takes the tiles
//   that held them down and puts them back, which loads them anew, through the stopped-frames
//   list it already reads (ui/live/stoppedFrames.ts);
// - the browser process ended: every web view went with it. A new environment on the same data
//   folder is made once BrowserProcessExited says the old processes have let the folder go, and
//   asked for again when it fails.
// Every recovery takes its turn by the shared rule (recovery_pace.hpp), so a page that takes its
// process down at each load is not brought back in a tight loop. The page's stored session signs
// the member in again. One log line per recovery.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "shell/host/app_uri.hpp"
#include "shell/host/webview2_host.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora::host {

using platform::windows::narrow;
using webview2::ComPtr;
using webview2::handler;

namespace {

// The one timer of the dispatcher window: the environment's next try.
constexpr UINT_PTR kBrowserTimer = 1;
// BrowserProcessExited is documented to follow a failed browser process; should it never come,
// the environment is tried again after this all the same (a refusal is tried again later).
constexpr UINT kBrowserExitWaitMs = 10'000;

std::int64_t now_us() { return static_cast<std::int64_t>(GetTickCount64()) * 1000; }

void log_line(const std::string& text) {
  std::fprintf(stderr, "Lumora: %s\n", text.c_str());
  std::fflush(stderr);
}

// The sources of the frames a failed process rendered (frame render processes only).
std::vector<std::string> failed_frames(ICoreWebView2ProcessFailedEventArgs* args) {
  std::vector<std::string> sources;
  ComPtr<ICoreWebView2ProcessFailedEventArgs2> args2;
  ComPtr<ICoreWebView2FrameInfoCollection> frames;
  ComPtr<ICoreWebView2FrameInfoCollectionIterator> it;
  if (FAILED(args->QueryInterface(IID_ICoreWebView2ProcessFailedEventArgs2,
                                  reinterpret_cast<void**>(args2.GetAddressOf()))) ||
      FAILED(args2->get_FrameInfosForFailedProcess(&frames)) || !frames ||
      FAILED(frames->GetIterator(&it)) || !it) {
    return sources;
  }
  BOOL more = FALSE;
  for (it->get_HasCurrent(&more); more; it->MoveNext(&more)) {
    ComPtr<ICoreWebView2FrameInfo> frame;
    LPWSTR source = nullptr;
    if (SUCCEEDED(it->GetCurrent(&frame)) && frame && SUCCEEDED(frame->get_Source(&source))) {
      sources.push_back(narrow(webview2::take(source)));
    }
  }
  return sources;
}

}  // namespace

void WebView2Host::install_recovery(WebView2Win* win) {
  EventRegistrationToken token;
  ViewId id = win->id;
  win->view->add_ProcessFailed(
      handler<ICoreWebView2ProcessFailedEventHandler>(
          [this, id](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind;
            if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
            // The arguments last as long as the event; the frames are read now.
            std::vector<std::string> frames;
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED) {
              frames = failed_frames(args);
            }
            // Not inside the runtime's event: recovery closes and makes web views.
            ComPtr<ICoreWebView2> from(sender);
            post([this, id, from, kind, frames = std::move(frames)]() mutable {
              if (WebView2Win* w = windows_.find(id)) {
                process_failed(w, from.Get(), kind, std::move(frames));
              }
            });
            return S_OK;
          })
          .Get(),
      &token);
}

void WebView2Host::watch_browser_process() {
  ComPtr<ICoreWebView2Environment5> env5;
  if (FAILED(env_->QueryInterface(IID_ICoreWebView2Environment5,
                                  reinterpret_cast<void**>(env5.GetAddressOf())))) {
    return;  // the environment's next try then waits kBrowserExitWaitMs
  }
  env5->add_BrowserProcessExited(
      handler<ICoreWebView2BrowserProcessExitedEventHandler>(
          [this, alive = alive_](ICoreWebView2Environment* sender,
                                 ICoreWebView2BrowserProcessExitedEventArgs*) {
            if (!*alive) return S_OK;
            ComPtr<ICoreWebView2Environment> from(sender);
            post([this, from] { browser_exited(from.Get()); });
            return S_OK;
          })
          .Get(),
      &browser_exited_token_);
}

void WebView2Host::process_failed(WebView2Win* win, ICoreWebView2* sender,
                                  COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                  std::vector<std::string> frames) {
  if (quitting() || win->closing) return;
  // A report of a web view already closed or replaced (the runtime repeats a hung page's) has
  // been dealt with.
  if (!win->view || win->view.Get() != sender) return;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return browser_failed();
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      log_line("the render process of window \"" + win->label +
               "\" ended; its page is loaded anew");
      return recover_later(win, WebView2Recovery::reload);
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      log_line("the render process of window \"" + win->label +
               "\" stopped answering; its page gets a new web view");
      return recover_later(win, WebView2Recovery::new_view);
    case COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED:
      return frames_failed(win, frames);
    default:
      // The GPU's, a utility's or a helper's process: the runtime brings those back itself.
      return;
  }
}

// The page went (its process ended, or is hung and its web view closed): it comes back when
// its turn comes.
void WebView2Host::recover_later(WebView2Win* win, WebView2Recovery what) {
  // The page's native handles went with it; the new page starts without any.
  if (on_view_gone) on_view_gone(win->id);
  if (what == WebView2Recovery::new_view) {
    if (win->controller) win->controller->Close();
    win->controller.Reset();
    win->view.Reset();
  }
  win->resting_frames.clear();  // the page to come frames every tile anew
  win->pending = what;
  SetTimer(win->hwnd, kRecoveryTimer, win->recovery_pace.next_wait_ms(now_us()), nullptr);
}

void WebView2Host::frames_failed(WebView2Win* win, const std::vector<std::string>& frames) {
  // While the page itself is coming back, its frames come with it.
  if (win->pending == WebView2Recovery::reload || win->pending == WebView2Recovery::new_view) {
    return;
  }
  bool added = false;
  for (const std::string& frame : frames) {
    if (frame.empty() || is_app_uri(frame)) continue;
    if (std::find(win->resting_frames.begin(), win->resting_frames.end(), frame) !=
        win->resting_frames.end()) {
      continue;
    }
    log_line("the render process of a frame of window \"" + win->label +
             "\" ended; its tile is loaded anew: " + frame);
    win->resting_frames.push_back(frame);
    added = true;
  }
  if (!added) return;
  const std::string list = nlohmann::json(win->resting_frames).dump();
  eval(win->id, "window.__LUMORA_STOPPED_FRAMES__ = " + list +
                    ";window.dispatchEvent(new Event('lumora-stopped-frames'));");
  win->pending = WebView2Recovery::frames_back;
  SetTimer(win->hwnd, kRecoveryTimer, win->recovery_pace.next_wait_ms(now_us()), nullptr);
}

void WebView2Host::recovery_due(WebView2Win* win) {
  KillTimer(win->hwnd, kRecoveryTimer);
  const WebView2Recovery what = win->pending;
  win->pending = WebView2Recovery::none;
  if (quitting() || win->closing) return;
  switch (what) {
    case WebView2Recovery::reload:
      if (win->view) win->view->Reload();
      return;
    case WebView2Recovery::new_view:
      // Without an environment the browser's own recovery makes the web view.
      if (env_ && browser_recovery_ == BrowserRecovery::none) create_view(win);
      return;
    case WebView2Recovery::frames_back:
      win->resting_frames.clear();
      eval(win->id,
           "window.__LUMORA_STOPPED_FRAMES__ = [];window.dispatchEvent(new "
           "Event('lumora-stopped-frames'));");
      return;
    case WebView2Recovery::none:
      return;
  }
}

void WebView2Host::browser_failed() {
  if (browser_recovery_ != BrowserRecovery::none) return;
  browser_recovery_ = BrowserRecovery::awaiting_exit;
  for (WebView2Win* win : windows_.all()) {
    KillTimer(win->hwnd, kRecoveryTimer);
    win->pending = WebView2Recovery::none;
    win->resting_frames.clear();
    if (win->controller) win->controller->Close();
    win->controller.Reset();
    win->view.Reset();
    log_line("the browser process of window \"" + win->label + "\" ended; its page is loaded anew");
    if (on_view_gone) on_view_gone(win->id);
  }
  // The environment is kept until BrowserProcessExited: the data folder is not free before.
  SetTimer(dispatcher_, kBrowserTimer, kBrowserExitWaitMs, nullptr);
}

void WebView2Host::browser_exited(ICoreWebView2Environment* env) {
  if (browser_recovery_ != BrowserRecovery::awaiting_exit || env != env_.Get()) return;
  browser_recovery_ = BrowserRecovery::waiting;
  SetTimer(dispatcher_, kBrowserTimer, browser_pace_.next_wait_ms(now_us()), nullptr);
}

void WebView2Host::on_dispatcher_timer(UINT_PTR timer) {
  if (timer != kBrowserTimer) return;
  KillTimer(dispatcher_, kBrowserTimer);
  if (browser_recovery_ == BrowserRecovery::awaiting_exit) {
    log_line("the web engine did not report the end of its processes; it is started again");
  } else if (browser_recovery_ != BrowserRecovery::waiting) {
    return;
  }
  start_browser_again();
}

void WebView2Host::start_browser_again() {
  if (quitting()) return;
  if (env_) {
    ComPtr<ICoreWebView2Environment5> env5;
    if (SUCCEEDED(env_->QueryInterface(IID_ICoreWebView2Environment5,
                                       reinterpret_cast<void**>(env5.GetAddressOf())))) {
      env5->remove_BrowserProcessExited(browser_exited_token_);
    }
    env_.Reset();
  }
  browser_recovery_ = BrowserRecovery::starting;
  create_environment([this](std::string failure) {
    if (!failure.empty()) {
      // The runtime may be busy ending or updating: asked again when its turn comes.
      log_line("the pages cannot be brought back yet: " + failure + "; trying again");
      browser_recovery_ = BrowserRecovery::waiting;
      SetTimer(dispatcher_, kBrowserTimer, browser_pace_.next_wait_ms(now_us()), nullptr);
      return;
    }
    browser_recovery_ = BrowserRecovery::none;
    for (WebView2Win* win : windows_.all()) {
      if (!win->closing && !win->view) create_view(win);
    }
  });
}

}  // namespace lumora::host
