#pragma once
// exitApp and restartApp: both end the application in order (the event loop stops, then the
// services' exit work runs, the cookie jar's final save among it); a restart then starts the
// program's own executable again with the same arguments.
#include <memory>
#include <string>
#include <vector>

#include "shell/bridge/bridge.hpp"
#include "shell/host/host.hpp"

namespace lumora::process {

class ProcessService {
 public:
  ProcessService(host::Host& host, std::vector<std::string> args)
      : host_(host), args_(std::move(args)) {}

  void register_operations(bridge::Registry& registry);
  // Run last at exit: starts the new instance when a restart was asked for.
  void finish();
  bool restart_requested() const { return restart_; }

 private:
  host::Host& host_;
  std::vector<std::string> args_;
  bool restart_ = false;
};

// The argument vector for a new instance: the executable, then the same arguments.
std::vector<std::string> restart_argv(const std::string& executable,
                                      const std::vector<std::string>& args);

}  // namespace lumora::process
