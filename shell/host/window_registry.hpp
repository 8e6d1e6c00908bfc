#pragma once
// The open windows of a backend by label, with the rules both backends keep: one window per
// label, a view id per window that is never reused, and the callers waiting for a window to go.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/result.hpp"
#include "shell/host/host.hpp"

namespace lumora::host {

// `Win` is the backend's window record, with a `std::string label` and a `ViewId id`.
template <class Win>
class WindowRegistry {
 public:
  // Everything that waited for a window, handed over when it goes.
  struct Gone {
    std::unique_ptr<Win> win;  // null when the window was not (or no longer) registered
    std::vector<std::function<void()>> waiting;
  };

  // Registers the window under its label with a new view id; a label in use is refused.
  Result<Win*> add(std::unique_ptr<Win> win) {
    if (win->label.empty()) return fail("a window needs a label");
    if (windows_.count(win->label)) {
      return fail("a window with the label \"" + win->label + "\" already exists");
    }
    win->id = next_id_++;
    Win* raw = win.get();
    windows_.emplace(raw->label, std::move(win));
    return raw;
  }

  Win* find(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  Win* find(ViewId id) const {
    for (auto& [label, win] : windows_) {
      if (win->id == id) return win.get();
    }
    return nullptr;
  }

  // Still the window registered under its label (a window of the same label opened after it
  // went is another one).
  bool holds(const Win* win) const { return win && find(win->label) == win; }

  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (auto& [label, win] : windows_) out.push_back(label);
    return out;
  }

  std::vector<Win*> all() const {
    std::vector<Win*> out;
    for (auto& [label, win] : windows_) out.push_back(win.get());
    return out;
  }

  bool empty() const { return windows_.empty(); }

  // Runs `done` once the window of that label has gone (see remove). False: no such window.
  bool when_gone(const std::string& label, std::function<void()> done) {
    if (!find(label)) return false;
    if (done) waiting_[label].push_back(std::move(done));
    return true;
  }

  // Takes the window out, with everything waiting for it; the caller runs those after its own
  // clean-up.
  Gone remove(const Win* win) {
    Gone gone;
    if (!holds(win)) return gone;
    auto it = windows_.find(win->label);
    gone.win = std::move(it->second);
    windows_.erase(it);
    if (auto waiting = waiting_.extract(gone.win->label))
      gone.waiting = std::move(waiting.mapped());
    return gone;
  }

 private:
  std::map<std::string, std::unique_ptr<Win>> windows_;
  std::map<std::string, std::vector<std::function<void()>>> waiting_;
  ViewId next_id_ = 1;
};

}  // namespace lumora::host
