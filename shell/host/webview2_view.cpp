// A window's web view: made asynchronously for its window, checked against what the backend
// needs of the runtime, set up, its handlers installed; then its first page. A view that cannot
// be made fails the start-up, or later takes its window with it.
#include <cstdio>

#include "shell/host/webview2_host.hpp"

namespace lumora::host {

using webview2::ComPtr;

namespace {

// Development builds let the web view's developer tools open; release builds never.
#ifdef LUMORA_DEV_TOOLS
constexpr bool kDevTools = true;
#else
constexpr bool kDevTools = false;
#endif

}  // namespace

// The window's web view; asynchronous, then attach_view.
void WebView2Host::create_view(WebView2Win* win) {
  ViewId id = win->id;
  auto completed = webview2::handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [this, id, alive = alive_](HRESULT hr, ICoreWebView2Controller* c) {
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
    auto retitle = webview2::handler<ICoreWebView2DocumentTitleChangedEventHandler>(
        [hwnd](ICoreWebView2* v, IUnknown*) {
          LPWSTR title = nullptr;
          if (SUCCEEDED(v->get_DocumentTitle(&title))) {
            SetWindowTextW(hwnd, webview2::take(title).c_str());
          }
          return S_OK;
        });
    view->add_DocumentTitleChanged(retitle.Get(), &token);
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
  if (running()) {
    std::fprintf(stderr, "Lumora: the window \"%s\" could not open: %s\n", win->label.c_str(),
                 reason.c_str());
    std::fflush(stderr);
  }
  DestroyWindow(win->hwnd);
}

}  // namespace lumora::host
