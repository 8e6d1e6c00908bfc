#pragma once
// Routes each call from a page: parse, permission check, operation lookup, and the answer back
// through the host. Owns the handle tables of the web views. Main thread only.
#include <memory>
#include <unordered_map>

#include "shell/bridge/bridge.hpp"
#include "shell/host/host.hpp"

namespace lumora::bridge {

class Dispatcher {
 public:
  Dispatcher(const Registry& registry, host::Host& host) : registry_(registry), host_(host) {}

  void handle(const host::Message& message, host::Answer answer);
  // The web view is gone: its handles and their resources go with it.
  void drop_view(ViewId view);

 private:
  std::shared_ptr<HandleTable> handles_for(ViewId view);

  const Registry& registry_;
  host::Host& host_;
  std::unordered_map<ViewId, std::shared_ptr<HandleTable>> handles_;
};

// Operations every page has: closeHandle {rid}.
void add_builtin_operations(Registry& registry);

}  // namespace lumora::bridge
