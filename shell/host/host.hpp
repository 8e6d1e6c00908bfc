#pragma once
// The web-view host: the one interface each platform backend implements (WebKitGTK here,
// WebView2 on Windows). Everything except post() is called on the main thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/body_source.hpp"
#include "shell/core/result.hpp"
#include "shell/core/view_id.hpp"
#include "shell/host/app_uri.hpp"

namespace lumora::host {

using lumora::ViewId;

// Window properties; defaults are those of an auxiliary window (800x600, no size limits).
struct WindowOptions {
  std::string label;
  std::string url;    // absolute http(s) URL, or a path naming a compiled-in page
  std::string title;  // empty: the default title
  int width = 800;
  int height = 600;
  std::optional<int> min_width, min_height, max_width, max_height;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool center = false;
  bool maximized = false;
  bool fullscreen = false;
  bool zoom_hotkeys = false;
  bool title_follows_document = false;  // the main window keeps its title fixed
  // The main window: its top document stays on the app-local origin. Other navigations are
  // refused; a link the user follows out of it goes to on_external_link.
  bool app_pages_only = false;
  // The main window: closing it ends the program, and the other windows close with it.
  bool ends_app = false;
};

// One call from a page's bridge, with what the host knows of its sender.
struct Message {
  ViewId view = 0;
  std::string label;  // label of the sender's window
  std::string uri;    // URI of the sender's top document, read when the call arrived
  bool top_frame = false;
  std::string body;  // the call, as the bridge script sent it
};

// How the host answers one call; used once.
struct Answer {
  std::function<void(std::string json)> value;
  std::function<void(std::string message)> failure;
};

// A file of the app-local origin, as the host serves it.
struct SchemeResponse {
  std::string content_type;
  std::string body;
};

// What a backend needs at creation; the rest arrives through the Host members.
struct HostConfig {
  std::string app_name;
  std::string app_version;
  std::filesystem::path data_folder;  // storage, cookies and caches of every web view
  std::string icon_png;               // window icon
  // Development builds only: one certificate (PEM) trusted for the given hosts.
  std::string dev_certificate_pem;
  std::vector<std::string> dev_hosts;
  bool automation = false;  // test builds: may be driven by WebDriver
};

class Host {
 public:
  virtual ~Host() = default;

  // A script run at document start in every page's top frame of every window opened after
  // this call (the page's own world). Call before the main window opens.
  virtual void add_page_script(std::string source) = 0;

  virtual Result<void> open_window(const WindowOptions& options) = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  // Closes the window as if the user had; done runs once it is gone. False: no such window.
  virtual bool close_window(const std::string& label, std::function<void()> done) = 0;
  // Brings the window to the front with its web view focused (a second launch of the program).
  // False: no such window, or a backend that cannot yet.
  virtual bool present_window(const std::string& label) {
    (void)label;
    return false;
  }
  virtual bool view_alive(ViewId view) const = 0;
  // Runs JavaScript in a view's top document (native -> page pushes).
  virtual void eval(ViewId view, const std::string& script) = 0;
  // Thread-safe: runs fn on the main thread.
  virtual void post(std::function<void()> fn) = 0;
  // Serves `body` once, to the view's current document only, at a new address of the app-local
  // origin that cannot be guessed; the page reads it with its own fetch. Empty: this backend
  // cannot (the body is then read through the bridge). The address does not keep the body.
  virtual std::string serve_body_once(ViewId view, std::weak_ptr<BodySource> body) {
    (void)view;
    (void)body;
    return {};
  }
  // Ends the event loop; run() then returns code.
  virtual void quit(int code) = 0;
  virtual int run() = 0;

  // Set by the application before the first window opens.
  std::function<void(const Message&, Answer)> on_message;
  std::function<void(ViewId)> on_view_gone;
  // A view's top document was replaced: what the old document held must go with it.
  std::function<void(ViewId)> on_page_changed;
  // A link the user followed out of an app_pages_only window, for the system browser.
  std::function<void(const std::string& url)> on_external_link;
  // Answers a request path of the app-local origin ("lumora://app/<path>").
  std::function<Result<SchemeResponse>(const std::string& path)> on_scheme_request;
};

// The backend of this platform. Fails when there is no display or the web engine cannot start.
Result<std::unique_ptr<Host>> create_host(const HostConfig& config);

}  // namespace lumora::host
