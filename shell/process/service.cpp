/*
 * Both operations stop the host's loop and leave the reply unanswered on success. A restart is
 * only noted in a flag here; finish() acts on it later, once the loop has ended.
 */
#include "shell/process/service.hpp"

#include <cstdint>
#include <iostream>

#include "shell/platform/process.hpp"

namespace lumora::process {

void ProcessService::register_operations(bridge::Registry& registry) {
  registry.add(
      "exitApp", [this](const bridge::Json& args, bridge::CallContext&, bridge::Reply reply) {
        auto code = args.find("code");
        // The range is checked at 64 bits, before the cast to int could change the value.
        if (code == args.end() || !code->is_number_integer() ||
            code->get<std::int64_t>() < INT32_MIN || code->get<std::int64_t>() > INT32_MAX) {
          return reply.fail("invalid argument: code");
        }
        // Never answered: the program ends.
        host_.quit(static_cast<int>(code->get<std::int64_t>()));
      });
  registry.add("restartApp", [this](const bridge::Json&, bridge::CallContext&, bridge::Reply) {
    // Set before quit, so finish() sees it however soon the loop ends.
    restart_ = true;
    host_.quit(0);
  });
}

void ProcessService::finish() {
  if (!restart_) return;
  if (auto started = platform::start_program(program_, args_); !started) {
    std::cerr << "Lumora: could not start again: " << started.error() << std::endl;
  }
}

}  // namespace lumora::process
