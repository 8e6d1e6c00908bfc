#pragma once
// A host for tests of the services: no windows and no views, posted work run at once. A test
// overrides what it watches (quit, post).
#include "shell/host/host.hpp"

namespace lumora::host {

struct StubHost : Host {
  void add_page_script(std::string) override {}
  Result<void> open_window(const WindowOptions&) override { return {}; }
  std::vector<std::string> window_labels() const override { return {}; }
  bool close_window(const std::string&, std::function<void()>) override { return false; }
  bool view_alive(ViewId) const override { return true; }
  void eval(ViewId, const std::string&) override {}
  void post(std::function<void()> fn) override { fn(); }
  void quit(int) override {}
  int run() override { return 0; }
};

}  // namespace lumora::host
