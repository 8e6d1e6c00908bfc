// Bridge transport on WebView2: web messages. The page scripts run at document creation; the
// shim and its relay (webview2_world.js) only in top documents of the app-local origin. Every
// message is taken with the document that sent it (its Source), and the permission check in
// the dispatcher reads that, never what the page says about itself. Only top documents reach
// ICoreWebView2's WebMessageReceived: frames have their own event, which is not listened to.
#include <memory>
#include <string_view>

#include "shell/host/navigation.hpp"
#include "shell/host/webview2_host.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora::host {

extern const std::string_view bridge_shim_js;
extern const std::string_view bridge_world_js;

using platform::windows::narrow;
using platform::windows::wide;
using webview2::ComPtr;
using webview2::handler;

namespace {

std::string top_frame_only(std::string_view source) {
  return "if (window === window.top) {\n" + std::string(source) + "\n}";
}

std::string app_pages_only(std::string_view source) {
  return std::string("if (window === window.top && location.protocol === '") + kAppScheme +
         ":' && location.host === '" + kAppHost + "') {\n" + std::string(source) + "\n}";
}

// "<id> <body>": the id names the call in the page; the body is the call itself.
bool split_call(const std::string& text, std::string& id, std::string& body) {
  auto space = text.find(' ');
  if (space == 0 || space == std::string::npos || space > 15) return false;
  for (std::size_t i = 0; i < space; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  id = text.substr(0, space);
  body = text.substr(space + 1);
  return true;
}

}  // namespace

void WebView2Host::install_bridge(WebView2Win* win) {
  std::vector<std::string> scripts;
  for (const std::string& s : page_scripts()) scripts.push_back(top_frame_only(s));
  scripts.push_back(app_pages_only(bridge_shim_js));
  scripts.push_back(app_pages_only(bridge_world_js));

  EventRegistrationToken token;
  ViewId id = win->id;
  win->view->add_WebMessageReceived(
      handler<ICoreWebView2WebMessageReceivedEventHandler>(
          [this, id](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            WebView2Win* sender = windows_.find(id);
            if (!sender || !sender->view) return S_OK;
            LPWSTR raw = nullptr;
            // Anything but text is no call of ours.
            if (FAILED(args->TryGetWebMessageAsString(&raw))) return S_OK;
            std::string text = narrow(webview2::take(raw));
            std::string call_id, body;
            if (!split_call(text, call_id, body)) return S_OK;
            LPWSTR source = nullptr;
            args->get_Source(&source);

            Message message;
            message.view = id;
            message.label = sender->label;
            message.uri = narrow(webview2::take(source));
            message.top_frame = true;
            message.body = std::move(body);

            // Answers arrive on the main thread; the view may have gone by then.
            auto post_answer = [this, id, call_id](char kind, const std::string& text) {
              WebView2Win* target = windows_.find(id);
              if (!target || !target->view) return;
              std::wstring answer = wide(call_id + " " + kind + text);
              target->view->PostWebMessageAsString(answer.c_str());
            };
            Answer answer;
            answer.value = [post_answer](std::string json) { post_answer('v', json); };
            answer.failure = [post_answer](std::string m) { post_answer('e', m); };
            deliver(std::move(message), std::move(answer));
            return S_OK;
          })
          .Get(),
      &token);

  // Navigate once every script is registered: a script added after a navigation has started
  // applies only from the next one. A script that can't be registered leaves the window
  // without its bridge: that is the window's failure, not a blank page.
  auto remaining = std::make_shared<std::size_t>(scripts.size());
  auto failed = std::make_shared<bool>(false);
  auto registered = [this, id, remaining, failed, alive = alive_](HRESULT hr) {
    WebView2Win* w = *alive ? windows_.find(id) : nullptr;
    if (*failed || !w) return;
    if (FAILED(hr)) {
      *failed = true;
      opening_failed(w, "cannot add the page scripts: " + webview2::describe(hr));
      return;
    }
    if (--*remaining == 0) navigate_first(w);
  };
  for (const std::string& script : scripts) {
    auto added = handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [registered](HRESULT hr, LPCWSTR) {
          registered(hr);
          return S_OK;
        });
    HRESULT hr = win->view->AddScriptToExecuteOnDocumentCreated(wide(script).c_str(), added.Get());
    if (FAILED(hr)) {
      registered(hr);
      return;
    }
  }
  if (scripts.empty()) navigate_first(win);
}

void WebView2Host::navigate_first(WebView2Win* win) {
  // A page brought back after a failure returns to where it was, if it may.
  std::string target = load_target(win->options.url);
  if (!win->page.empty()) {
    Navigation n{win->page, NavigationTarget::top_document, win->options.app_pages_only, false,
                 false};
    if (decide_navigation(n) == NavigationVerdict::allow) target = win->page;
  }
  HRESULT hr = win->view->Navigate(wide(target).c_str());
  if (FAILED(hr)) {
    opening_failed(win, "cannot open " + target + ": " + webview2::describe(hr));
    return;
  }
  opened(win);
}

}  // namespace lumora::host
