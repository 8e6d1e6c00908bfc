/*
 * Registers openExternal, which takes the page's "url" through the allow-list and then to the
 * launcher, with an early failure reply at each check.
 */
#include "shell/opener/service.hpp"

#include "shell/bridge/args.hpp"
#include "shell/bridge/operations.hpp"
#include "shell/opener/opener_rules.hpp"

namespace lumora::opener {

void register_operations(bridge::Registry& registry, Launcher launch) {
  registry.add(bridge::op::openExternal,
               [launch](const bridge::Json& args, bridge::CallContext&, bridge::Reply reply) {
                 auto url = bridge::string_arg(args, "url");
                 if (!url) return reply.fail(url.error());
                 auto allowed = opener_url(*url);
                 if (!allowed) return reply.fail("Not allowed to open url " + *url);
                 // The launcher gets the rewritten URL; the refusal above quotes the page's own
                 // text.
                 launch(*allowed);
                 reply.ok();
               });
}

}  // namespace lumora::opener
