/*
 * Puts listing, closing and opening windows on the bridge, each handler working straight on the
 * host. The handlers hold the host by reference, so it must outlive their use through the
 * registry. Used labels are looked up in the host's list on each open; no second list is kept
 * here.
 */
#include "shell/page_windows/service.hpp"

#include <algorithm>

#include "shell/bridge/args.hpp"
#include "shell/bridge/operations.hpp"
#include "shell/page_windows/window_options.hpp"

namespace lumora::page_windows {

void register_operations(bridge::Registry& registry, host::Host& host) {
  registry.add(bridge::op::listWindows,
               [&host](const bridge::Json&, bridge::CallContext&, bridge::Reply reply) {
                 reply.ok(host.window_labels());
               });

  registry.add(bridge::op::closeWindow,
               [&host](const bridge::Json& args, bridge::CallContext&, bridge::Reply reply) {
                 auto label = bridge::string_arg(args, "label");
                 if (!label) return reply.fail(label.error());
                 // Answered once the window is gone.
                 if (!host.close_window(*label, [reply]() mutable { reply.ok(); })) {
                   // The callback took its own copy of the reply, so this one is still there to
                   // report an unknown label.
                   reply.fail("no window with the label \"" + *label + "\"");
                 }
               });

  registry.add(bridge::op::openWebviewWindow, [&host](const bridge::Json& args,
                                                      bridge::CallContext&, bridge::Reply reply) {
    // Missing options become a null value, which the parser refuses with a message; indexing a
    // const object by an absent key is undefined.
    auto options =
        parse_window_options(args.contains("options") ? args["options"] : bridge::Json());
    if (!options) return reply.fail(options.error());
    // A window that is still closing blocks its label for as long as the host lists it.
    auto labels = host.window_labels();
    if (std::find(labels.begin(), labels.end(), options->label) != labels.end()) {
      return reply.fail("a window with the label \"" + options->label + "\" already exists");
    }
    if (auto opened = host.open_window(*options); !opened) return reply.fail(opened.error());
    reply.ok();
  });
}

}  // namespace lumora::page_windows
