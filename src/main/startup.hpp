#pragma once
// Start-up: data folder, host, services, main window, event loop.
#include <string>
#include <vector>

#include "shell/core/result.hpp"
#include "shell/host/host.hpp"

namespace lumora::app {

// The main window as configured.
host::WindowOptions main_window();

// Runs the application; the exit code, or the start-up failure.
Result<int> run(std::vector<std::string> args);

}  // namespace lumora::app
