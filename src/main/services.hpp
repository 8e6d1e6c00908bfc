#pragma once
// The native services offered to the page, registered at start-up.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/bridge/bridge.hpp"
#include "shell/core/result.hpp"
#include "shell/core/task_runner.hpp"
#include "shell/host/host.hpp"

namespace lumora::app {

// What a service's setup may use. Everything here outlives the services.
struct ServiceContext {
  bridge::Registry& registry;
  host::Host& host;   // add_page_script() here runs in every page of every window
  TaskRunner& tasks;  // background work; drained before the host goes
  std::filesystem::path data_folder;
  std::filesystem::path program;  // the path the program was started from
  std::vector<std::string> args;  // start arguments, without the program path
  // Run after the event loop has ended, last registered first (e.g. a final cookie save).
  std::vector<std::function<void()>>& at_exit;
};

// What the pages need before the main window opens: the page scripts, the link handler.
void prepare_pages(ServiceContext& ctx);

// Sets up every service, in order; the first failure ends the start-up. Called once the main
// window has opened and before the event loop runs, so that the web process starts meanwhile
// and the page's first call still finds every operation.
Result<void> register_services(ServiceContext& ctx);

}  // namespace lumora::app
