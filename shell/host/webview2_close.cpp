// Closing a window on WebView2. Controller::Close ends a page without beforeunload or pagehide,
// so what the page sends as it goes (the member's offline report) would never leave. A window
// therefore first takes its web view to about:blank, so the page unloads as it would in a
// browser, and goes once that navigation has completed; a page that holds it up (a
// beforeunload prompt, a hung renderer) is given up after a few seconds. The page's own
// window.close() takes the same way, as a click on the close box does.
#include <cstdio>

#include "shell/host/webview2_host.hpp"

namespace lumora::host {

using webview2::handler;

namespace {

constexpr UINT kCloseWaitMs = 3000;

}  // namespace

void WebView2Host::begin_close(WebView2Win* win) {
  if (win->closing) return;
  win->closing = true;
  // No page yet (still opening, or its web view failed): nothing to unload.
  if (!win->view || win->opening || FAILED(win->view->Navigate(L"about:blank"))) {
    DestroyWindow(win->hwnd);
    return;
  }
  SetTimer(win->hwnd, kCloseTimer, kCloseWaitMs, nullptr);
}

void WebView2Host::close_timed_out(WebView2Win* win) {
  KillTimer(win->hwnd, kCloseTimer);
  std::fprintf(stderr, "Lumora: the page of window \"%s\" did not leave in time; it is closed\n",
               win->label.c_str());
  std::fflush(stderr);
  DestroyWindow(win->hwnd);
}

void WebView2Host::install_close(WebView2Win* win) {
  EventRegistrationToken token;
  ViewId id = win->id;
  win->view->add_NavigationCompleted(
      handler<ICoreWebView2NavigationCompletedEventHandler>(
          [this, id](ICoreWebView2* view, ICoreWebView2NavigationCompletedEventArgs*) {
            WebView2Win* w = windows_.find(id);
            if (!w || !w->closing) return S_OK;
            LPWSTR source = nullptr;
            if (FAILED(view->get_Source(&source)) || webview2::take(source) != L"about:blank") {
              return S_OK;  // an earlier navigation ending, not the page leaving
            }
            // The web view is closed with its window, after the runtime's event has returned.
            post([this, id] {
              if (WebView2Win* gone = windows_.find(id)) DestroyWindow(gone->hwnd);
            });
            return S_OK;
          })
          .Get(),
      &token);
  win->view->add_WindowCloseRequested(
      handler<ICoreWebView2WindowCloseRequestedEventHandler>([this, id](ICoreWebView2*, IUnknown*) {
        post([this, id] {
          if (WebView2Win* w = windows_.find(id)) begin_close(w);
        });
        return S_OK;
      }).Get(),
      &token);
}

}  // namespace lumora::host
