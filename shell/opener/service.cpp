#include "shell/opener/service.hpp"

#include "shell/opener/opener_rules.hpp"

namespace lumora::opener {

void register_operations(bridge::Registry& registry, Launcher launch) {
  registry.add("openExternal",
               [launch](const bridge::Json& args, bridge::CallContext&, bridge::Reply reply) {
                 auto url = args.find("url");
                 if (url == args.end() || !url->is_string())
                   return reply.fail("invalid argument: url");
                 const std::string& text = url->get_ref<const std::string&>();
                 auto allowed = opener_url(text);
                 if (!allowed) return reply.fail("Not allowed to open url " + text);
                 launch(*allowed);
                 reply.ok();
               });
}

}  // namespace lumora::opener
