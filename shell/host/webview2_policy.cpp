// Where a web view may go, decided by the shared rule (navigation.cpp) before any request of
// the navigation leaves; what it may keep: no window of its own, no download, no device
// permission, autoplay with sound in the main window only. A link the user follows out of the app's
// window goes to the system browser, after the runtime's event has returned. A new top document
// ends what the old one held.
#include "shell/core/ascii.hpp"
#include "shell/host/navigation.hpp"
#include "shell/host/webview2_host.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora::host {

using platform::windows::narrow;
using webview2::ComPtr;
using webview2::handler;

namespace {

template <class Args>
std::string uri_of(Args* args) {
  LPWSTR raw = nullptr;
  args->get_Uri(&raw);
  return narrow(webview2::take(raw));
}

template <class Args>
bool user_initiated(Args* args) {
  BOOL user = FALSE;
  args->get_IsUserInitiated(&user);
  return user != FALSE;
}

}  // namespace

void WebView2Host::install_policy(WebView2Win* win) {
  EventRegistrationToken token;
  ViewId id = win->id;
  // Decides for the window as it is now (it may be closing); cancels what is not allowed.
  auto decide = [this, id](const std::string& uri, NavigationTarget target, bool user) {
    WebView2Win* w = windows_.find(id);
    if (!w) return NavigationVerdict::refuse;
    NavigationVerdict verdict =
        decide_navigation({uri, target, w->options.app_pages_only, user, w->closing});
    // The opener may show system UI: it runs once the runtime's event has returned.
    if (verdict == NavigationVerdict::hand_to_opener) {
      post([this, uri] {
        if (on_external_link) on_external_link(uri);
      });
    }
    return verdict;
  };
  win->view->add_NavigationStarting(
      handler<ICoreWebView2NavigationStartingEventHandler>(
          [decide](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            if (decide(uri_of(args), NavigationTarget::top_document, user_initiated(args)) !=
                NavigationVerdict::allow) {
              args->put_Cancel(TRUE);
            }
            return S_OK;
          })
          .Get(),
      &token);
  win->view->add_FrameNavigationStarting(
      handler<ICoreWebView2NavigationStartingEventHandler>(
          [decide](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            if (decide(uri_of(args), NavigationTarget::frame, user_initiated(args)) !=
                NavigationVerdict::allow) {
              args->put_Cancel(TRUE);
            }
            return S_OK;
          })
          .Get(),
      &token);
  // target="_blank" and window.open: never a new window of ours.
  win->view->add_NewWindowRequested(
      handler<ICoreWebView2NewWindowRequestedEventHandler>(
          [decide](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            args->put_Handled(TRUE);
            decide(uri_of(args), NavigationTarget::new_window, user_initiated(args));
            return S_OK;
          })
          .Get(),
      &token);
  // Sound without a click for the main window's players (the app's page and the player frames
  // in it), through the runtime's own autoplay permission rather than a browser argument; every
  // other permission, and autoplay anywhere else, is refused. Unanswered frame requests reach
  // this event too.
  win->view->add_PermissionRequested(
      handler<ICoreWebView2PermissionRequestedEventHandler>(
          [this, id](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
            args->get_PermissionKind(&kind);
            WebView2Win* w = windows_.find(id);
            const std::string uri = uri_of(args);
            const bool player = is_app_uri(uri) || istarts_with(uri, "https://");
            const bool allow = kind == COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY && w &&
                               w->options.app_pages_only && !w->closing && player;
            args->put_State(allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                  : COREWEBVIEW2_PERMISSION_STATE_DENY);
            return S_OK;
          })
          .Get(),
      &token);
  ComPtr<ICoreWebView2_4> with_downloads;
  // By its IID: mingw has no __uuidof for the SDK's interfaces, which ComPtr::As would need.
  if (SUCCEEDED(win->view->QueryInterface(
          IID_ICoreWebView2_4, reinterpret_cast<void**>(with_downloads.GetAddressOf())))) {
    with_downloads->add_DownloadStarting(
        handler<ICoreWebView2DownloadStartingEventHandler>(
            [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
              args->put_Cancel(TRUE);
              args->put_Handled(TRUE);
              return S_OK;
            })
            .Get(),
        &token);
  }
  // A new top document (not a same-document move) is on its way in.
  auto loading = handler<ICoreWebView2ContentLoadingEventHandler>(
      [this, id](ICoreWebView2* view, ICoreWebView2ContentLoadingEventArgs*) {
        if (WebView2Win* w = windows_.find(id)) {
          LPWSTR source = nullptr;
          if (!w->closing && SUCCEEDED(view->get_Source(&source))) {
            w->page = narrow(webview2::take(source));
          }
        }
        if (on_page_changed) on_page_changed(id);
        return S_OK;
      });
  win->view->add_ContentLoading(loading.Get(), &token);
}

}  // namespace lumora::host
