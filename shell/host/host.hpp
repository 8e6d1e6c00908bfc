#pragma once
// The web-view host: the one interface each platform backend implements (WebKitGTK here,
// WebView2 on Windows). Everything except post() is called on the main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/result.hpp"

namespace lumora::host {

using ViewId = std::uint64_t;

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
};

// One call from a page's bridge, with what the host knows of its sender.
struct Message {
  ViewId view = 0;
  std::string label;   // label of the sender's window
  std::string uri;     // URI of the sender's top document, read when the call arrived
  bool top_frame = false;
  std::string body;    // the call, as the bridge script sent it
};

// How the host answers one call; used once.
struct Answer {
  std::function<void(std::string json)> value;
  std::function<void(std::string message)> failure;
};

class Host {
 public:
  virtual ~Host() = default;

  virtual Result<void> open_window(const WindowOptions& options) = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  // Closes the window as if the user had; done runs once it is gone. False: no such window.
  virtual bool close_window(const std::string& label, std::function<void()> done) = 0;
  virtual bool view_alive(ViewId view) const = 0;
  // Runs JavaScript in a view's top document (native -> page pushes).
  virtual void eval(ViewId view, const std::string& script) = 0;
  // Thread-safe: runs fn on the main thread.
  virtual void post(std::function<void()> fn) = 0;
  // Ends the event loop; run() then returns code.
  virtual void quit(int code) = 0;
  virtual int run() = 0;

  // Set by the application before the first window opens.
  std::function<void(const Message&, Answer)> on_message;
  std::function<void(ViewId)> on_view_gone;
};

}  // namespace lumora::host
