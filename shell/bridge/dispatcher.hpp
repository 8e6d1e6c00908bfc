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
  // The web view shows another document now: what the old one held goes, and nothing meant
  // for it (answers, channel messages, posted work) reaches the new one.
  void page_changed(ViewId view) { drop_view(view); }

  // What one document of a web view holds; answers and channels keep a weak_ptr to it.
  struct Page {
    std::shared_ptr<HandleTable> handles = std::make_shared<HandleTable>();
  };

 private:
  std::shared_ptr<Page> page_for(ViewId view);

  const Registry& registry_;
  host::Host& host_;
  std::unordered_map<ViewId, std::shared_ptr<Page>> pages_;
};

// Operations every page has: closeHandle {rid}.
void add_builtin_operations(Registry& registry);

}  // namespace lumora::bridge
