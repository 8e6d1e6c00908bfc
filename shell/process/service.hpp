#pragma once
// exitApp and restartApp: both end the application in order (the event loop stops, then the
// services' exit work runs, the cookie jar's final save among it); a restart then starts the
// program again, from the path it was started from, with the same arguments.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/bridge/bridge.hpp"
#include "shell/host/host.hpp"

namespace lumora::process {

class ProcessService {
 public:
  // `program` is the path the program was started from (platform::started_program_path): an
  // update may have replaced the file that is running, and the new one is what starts.
  ProcessService(host::Host& host, std::filesystem::path program, std::vector<std::string> args)
      : host_(host), program_(std::move(program)), args_(std::move(args)) {}

  void register_operations(bridge::Registry& registry);
  // Run last at exit: starts the new instance when a restart was asked for.
  void finish();
  bool restart_requested() const { return restart_; }

 private:
  host::Host& host_;
  std::filesystem::path program_;
  std::vector<std::string> args_;
  bool restart_ = false;
};

}  // namespace lumora::process
