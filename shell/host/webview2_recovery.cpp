// A failed web process brings its page back by itself, the promise of the GTK backend's
// recovery (gtk_recovery.cpp): a render process that ended or stopped answering is replaced
// by reloading the page; a browser process that ended took every web view with it, so the
// environment and each window's web view are made anew and return to their pages. The page's
// stored session signs the member in again and its tiles come back. One log line per window
// brought back.
#include <cstdio>

#include "shell/host/webview2_host.hpp"

namespace lumora::host {

using webview2::Handler;

namespace {

void log_recovery(const std::string& label, const char* what) {
  std::fprintf(stderr, "Lumora: the %s of window \"%s\"; its page is loaded anew\n", what,
               label.c_str());
  std::fflush(stderr);
}

}  // namespace

void WebView2Host::install_recovery(WebView2Win* win) {
  EventRegistrationToken token;
  ViewId id = win->id;
  win->view->add_ProcessFailed(
      Handler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
              ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>::
          make([this, id](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind;
            if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
            // Not inside the runtime's event: recovery closes and makes web views.
            post([this, id, kind] {
              if (WebView2Win* w = windows_.find(id)) process_failed(w, kind);
            });
            return S_OK;
          }).Get(),
      &token);
}

void WebView2Host::process_failed(WebView2Win* win, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  if (quitting_ || win->closing) return;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      if (!win->view) return;
      if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
        if (win->reloading_hung_page) return;
        win->reloading_hung_page = true;
      }
      log_recovery(win->label, kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED
                                   ? "render process ended"
                                   : "render process stopped answering");
      // The page's native handles went with it; the new page starts without any.
      if (on_view_gone) on_view_gone(win->id);
      win->view->Reload();
      return;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      recover_browser();
      return;
    default:
      // A frame's, the GPU's or a utility process: the runtime brings those back itself.
      return;
  }
}

void WebView2Host::recover_browser() {
  if (recovering_browser_) return;
  recovering_browser_ = true;
  for (WebView2Win* win : windows_.all()) {
    if (win->controller) win->controller->Close();
    win->controller.Reset();
    win->view.Reset();
    log_recovery(win->label, "browser process ended");
    if (on_view_gone) on_view_gone(win->id);
  }
  env_.Reset();
  create_environment([this](std::string failure) {
    recovering_browser_ = false;
    if (!failure.empty()) {
      std::fprintf(stderr, "Lumora: the pages cannot be brought back: %s\n", failure.c_str());
      std::fflush(stderr);
      return;
    }
    for (WebView2Win* win : windows_.all()) {
      if (!win->closing) create_view(win);
    }
  });
}

}  // namespace lumora::host
