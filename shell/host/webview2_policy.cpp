// What a web view may do beyond showing its page, as on the GTK backend (gtk_policy.cpp): a
// window that stays on the app's own pages refuses every other top-level navigation, and a
// link the user follows out of it goes to the system browser under the opener's rules;
// auxiliary windows and frames show web pages only; no page opens a window of its own, saves
// a download or is granted a device permission. A new top document ends what the old one held.
#include "shell/host/webview2_host.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora::host {

using platform::windows::narrow;
using webview2::ComPtr;
using webview2::Handler;

namespace {

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool app_page(const std::string& uri) {
  const std::string base = std::string(kAppScheme) + "://" + kAppHost;
  if (uri.compare(0, base.size(), base) != 0) return false;
  return uri.size() == base.size() ||
         std::string("/?#").find(uri[base.size()]) != std::string::npos;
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
  const bool app_only = win->options.app_pages_only;
  // A link the user followed out of the app's window: the system browser's.
  auto hand_to_opener = [this, app_only](const std::string& uri, BOOL user_initiated) {
    if (app_only && user_initiated && on_external_link) on_external_link(uri);
  };
  win->view->add_NavigationStarting(
      Handler<ICoreWebView2NavigationStartingEventHandler,
              IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
              ICoreWebView2NavigationStartingEventArgs*>::
          make([app_only, hand_to_opener](ICoreWebView2*,
                                          ICoreWebView2NavigationStartingEventArgs* args) {
            std::string uri = uri_of(args);
            bool allowed = app_only ? app_page(uri) : web_page(uri) || app_page(uri);
            if (!allowed) {
              args->put_Cancel(TRUE);
              BOOL user = FALSE;
              args->get_IsUserInitiated(&user);
              hand_to_opener(uri, user);
            }
            return S_OK;
          }).Get(),
      &token);
  // Frames (the embedded players) load web pages; nothing else.
  win->view->add_FrameNavigationStarting(
      Handler<ICoreWebView2NavigationStartingEventHandler,
              IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
              ICoreWebView2NavigationStartingEventArgs*>::
          make([](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            if (!web_page(uri_of(args))) args->put_Cancel(TRUE);
            return S_OK;
          }).Get(),
      &token);
  // target="_blank" and window.open: never a new window of ours.
  win->view->add_NewWindowRequested(
      Handler<ICoreWebView2NewWindowRequestedEventHandler,
              IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2NewWindowRequestedEventArgs*>::
          make([hand_to_opener](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            args->put_Handled(TRUE);
            BOOL user = FALSE;
            args->get_IsUserInitiated(&user);
            hand_to_opener(uri_of(args), user);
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
  // By its IID: mingw has no __uuidof for the SDK's interfaces, which ComPtr::As would need.
  if (SUCCEEDED(win->view->QueryInterface(
          IID_ICoreWebView2_4, reinterpret_cast<void**>(with_downloads.GetAddressOf())))) {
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
  // A new top document (not a same-document move) is on its way in.
  ViewId id = win->id;
  win->view->add_ContentLoading(
      Handler<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler,
              ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>::
          make([this, id](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
            if (on_page_changed) on_page_changed(id);
            return S_OK;
          }).Get(),
      &token);
}

}  // namespace lumora::host
