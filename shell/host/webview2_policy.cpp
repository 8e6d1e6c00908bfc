// What a web view may do beyond showing its page, as on the GTK backend: the main window stays
// on the app's own pages; an auxiliary window shows web pages; frames load web pages only; no
// page opens windows of its own, saves downloads or is granted a device permission.
#include "shell/host/webview2_host.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora::host {

using platform::windows::narrow;
using webview2::ComPtr;
using webview2::Handler;

namespace {

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool app_page(const std::string& uri) {
  std::string base = std::string(kAppScheme) + "://" + kAppHost + "/";
  return starts_with(uri, base.c_str());
}

bool web_page(const std::string& uri) {
  return starts_with(uri, "https://") || starts_with(uri, "http://") || uri == "about:blank";
}

template <class Args>
std::string uri_of(Args* args) {
  LPWSTR raw = nullptr;
  args->get_Uri(&raw);
  return narrow(webview2::take(raw));
}

}  // namespace

void WebView2Host::install_policy(WebView2Win* win) {
  EventRegistrationToken token;
  const bool main = win->label == "main";
  win->view->add_NavigationStarting(
      Handler<ICoreWebView2NavigationStartingEventHandler,
              IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
              ICoreWebView2NavigationStartingEventArgs*>::
          make([main](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            std::string uri = uri_of(args);
            bool allowed = main ? app_page(uri) : web_page(uri) || app_page(uri);
            if (!allowed) args->put_Cancel(TRUE);
            return S_OK;
          }).Get(),
      &token);
  win->view->add_FrameNavigationStarting(
      Handler<ICoreWebView2NavigationStartingEventHandler,
              IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
              ICoreWebView2NavigationStartingEventArgs*>::
          make([](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            if (!web_page(uri_of(args))) args->put_Cancel(TRUE);
            return S_OK;
          }).Get(),
      &token);
  // Links meant for a new window go through the link-click script to the system browser.
  win->view->add_NewWindowRequested(
      Handler<ICoreWebView2NewWindowRequestedEventHandler,
              IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2NewWindowRequestedEventArgs*>::
          make([](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            args->put_Handled(TRUE);
            return S_OK;
          }).Get(),
      &token);
  win->view->add_PermissionRequested(
      Handler<ICoreWebView2PermissionRequestedEventHandler,
              IID_ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2PermissionRequestedEventArgs*>::
          make([](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
            return S_OK;
          }).Get(),
      &token);
  ComPtr<ICoreWebView2_4> with_downloads;
  if (SUCCEEDED(win->view.As(&with_downloads))) {
    with_downloads->add_DownloadStarting(
        Handler<ICoreWebView2DownloadStartingEventHandler,
                IID_ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                ICoreWebView2DownloadStartingEventArgs*>::
            make([](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
              args->put_Cancel(TRUE);
              args->put_Handled(TRUE);
              return S_OK;
            }).Get(),
        &token);
  }
}

}  // namespace lumora::host
