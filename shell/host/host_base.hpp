#pragma once
// What every backend's host does the same way: the windows by label, the page scripts, the run
// and quit state, opening a window and taking it back when it cannot come up, the end of a
// window, and how a page's call reaches the application. A backend supplies only what its
// engine does: make a window, destroy it, run a script in it, run its loop.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/result.hpp"
#include "shell/host/host.hpp"
#include "shell/host/window_registry.hpp"

namespace lumora::host {

// The part of a backend's window record the base reads.
struct WindowRecord {
  std::string label;
  ViewId id = 0;
  bool ends_app = false;  // closing it ends the program
};

// `Win` is the backend's window record, a WindowRecord.
template <class Win>
class HostBase : public Host {
 public:
  void add_page_script(std::string source) final { page_scripts_.push_back(std::move(source)); }

  Result<void> open_window(const WindowOptions& options) final {
    auto owned = std::make_unique<Win>();
    owned->label = options.label;
    owned->ends_app = options.ends_app;
    auto added = windows_.add(std::move(owned));
    if (!added) return added.failure();
    const ViewId id = (*added)->id;
    if (auto made = make_window(**added, options); !made) {
      // What the engine made is gone; a record still registered frees its label.
      if (Win* left = windows_.find(id)) abandon(left);
      return made.failure();
    }
    return {};
  }

  std::vector<std::string> window_labels() const final { return windows_.labels(); }

  bool close_window(const std::string& label, std::function<void()> done) final {
    Win* win = windows_.find(label);
    if (!win) return false;
    windows_.when_gone(label, std::move(done));
    close_as_user(*win);
    return true;
  }

  bool view_alive(ViewId view) const final { return windows_.find(view) != nullptr; }

  void eval(ViewId view, const std::string& script) final {
    if (Win* win = windows_.find(view)) evaluate(*win, script);
  }

  void quit(int code) final {
    exit_code_ = code;
    quitting_ = true;
    if (running_) stop_loop(code);
  }

  int run() final {
    if (quitting_) return exit_code_;
    running_ = true;
    run_loop();
    running_ = false;
    return exit_code_;
  }

 protected:
  // The engine's side of a window, called with the record registered under its label and id.
  // On failure, what it made is gone again (the record may have gone with its window).
  virtual Result<void> make_window(Win& win, const WindowOptions& options) = 0;
  // Destroys the window at once; the engine then reports it through window_ended.
  virtual void destroy_window(Win& win) = 0;
  // Closes the window as the user's click on its close box would.
  virtual void close_as_user(Win& win) { destroy_window(win); }
  // Lets go of the engine's objects of a window that has left the registry.
  virtual void release_window(Win& win) = 0;
  virtual void evaluate(Win& win, const std::string& script) = 0;
  // Turns the event loop until stop_loop.
  virtual void run_loop() = 0;
  virtual void stop_loop(int code) = 0;

  // The backend reports that a window has gone (its engine destroyed it): it leaves the
  // registry, the application learns its view is gone, whoever waited for it runs. The
  // program ends with its main window or its last one; no other window outlives the main one.
  void window_ended(Win* win) {
    auto gone = windows_.remove(win);
    if (!gone.win) return;
    release_window(*gone.win);
    if (on_view_gone) on_view_gone(gone.win->id);
    for (auto& done : gone.waiting) done();
    if ((gone.win->ends_app || windows_.empty()) && !quitting_) {
      quit(0);
      destroy_all_windows();
    }
  }

  // A window that never came up leaves the registry, its label free again; it had no page, so
  // there is no view to report gone.
  void abandon(Win* win) {
    auto gone = windows_.remove(win);
    for (auto& done : gone.waiting) done();
  }

  // A backend's destructor calls this first: the windows' destroy handlers still reach it.
  // By id: destroying one window may take others with it.
  void destroy_all_windows() {
    std::vector<ViewId> ids;
    for (Win* win : windows_.all()) ids.push_back(win->id);
    for (ViewId id : ids) {
      if (Win* win = windows_.find(id)) destroy_window(*win);
    }
  }

  // A call from a page's bridge, handed over by the backend's transport. It runs after the
  // engine's event has returned, as the application's own work: an operation may show system
  // UI or wait, which must not happen inside the engine. A call whose view went meanwhile
  // has no one to answer.
  void deliver(Message message, Answer answer) {
    post([this, message = std::move(message), answer = std::move(answer)]() mutable {
      if (on_message && view_alive(message.view)) on_message(message, std::move(answer));
    });
  }

  const std::vector<std::string>& page_scripts() const { return page_scripts_; }
  bool running() const { return running_; }
  bool quitting() const { return quitting_; }

  WindowRegistry<Win> windows_;

 private:
  std::vector<std::string> page_scripts_;
  int exit_code_ = 0;
  bool quitting_ = false;
  bool running_ = false;
};

}  // namespace lumora::host
