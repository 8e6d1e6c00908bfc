#include "shell/process/service.hpp"

#include <spawn.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <iostream>

extern char** environ;

namespace lumora::process {

std::vector<std::string> restart_argv(const std::string& executable,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> argv{executable};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

void ProcessService::register_operations(bridge::Registry& registry) {
  registry.add(
      "exitApp", [this](const bridge::Json& args, bridge::CallContext&, bridge::Reply reply) {
        auto code = args.find("code");
        if (code == args.end() || !code->is_number_integer() ||
            code->get<std::int64_t>() < INT32_MIN || code->get<std::int64_t>() > INT32_MAX) {
          return reply.fail("invalid argument: code");
        }
        // Never answered: the program ends.
        host_.quit(static_cast<int>(code->get<std::int64_t>()));
      });
  registry.add("restartApp", [this](const bridge::Json&, bridge::CallContext&, bridge::Reply) {
    restart_ = true;
    host_.quit(0);
  });
}

void ProcessService::finish() {
  if (!restart_) return;
  std::error_code ec;
  std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) exe = "/proc/self/exe";
  std::vector<std::string> argv = restart_argv(exe, args_);
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, raw.data(), environ) != 0) {
    std::cerr << "Lumora: could not start again" << std::endl;
  }
}

}  // namespace lumora::process
