/*
 * Reports a startup error on standard error, flushed at once.
 */
#include "shell/platform/startup_error.hpp"

#include <iostream>

namespace lumora::platform {

void show_startup_error(const std::string& line) { std::cerr << line << std::endl; }

}  // namespace lumora::platform
