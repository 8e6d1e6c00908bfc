/*
 * Turns the two bridge operations into a quit of the host, and carries a restart request over in a
 * flag until finish acts on it.
 */
#include "shell/process/service.hpp"

#include <cstdint>
#include <iostream>

#include "shell/bridge/args.hpp"
#include "shell/bridge/operations.hpp"
#include "shell/platform/process.hpp"

namespace lumora::process {

// The handlers capture this, so the service must outlive their use by the registry.
void ProcessService::register_operations(bridge::Registry& registry) {
  registry.add(bridge::op::exitApp,
               [this](const bridge::Json& args, bridge::CallContext&, bridge::Reply reply) {
                 auto code = bridge::int_arg(args, "code", INT32_MIN, INT32_MAX);
                 if (!code) return reply.fail(code.error());
                 // Never answered: the program ends.
                 host_.quit(static_cast<int>(*code));
               });
  registry.add(bridge::op::restartApp,
               [this](const bridge::Json&, bridge::CallContext&, bridge::Reply) {
                 // Set before quit, so the request is already recorded whenever finish runs.
                 restart_ = true;
                 host_.quit(0);
               });
}

void ProcessService::finish() {
  if (!restart_) return;
  // The program is ending by now, so a failed start can only be logged.
  if (auto started = platform::start_program(program_, args_); !started) {
    std::cerr << "Lumora: could not start again: " << started.error() << std::endl;
  }
}

}  // namespace lumora::process
