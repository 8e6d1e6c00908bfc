#pragma once
// Start-up: data folder, host, services, main window, event loop.
#include <filesystem>
#include <string>
#include <vector>

#include "shell/core/result.hpp"
#include "shell/host/host.hpp"

namespace lumora::app {

// The main window as configured.
host::WindowOptions main_window();

// Runs the application started from `program` with `args` (those after the program's name);
// the exit code, or the start-up failure.
Result<int> run(std::filesystem::path program, std::vector<std::string> args);

}  // namespace lumora::app
