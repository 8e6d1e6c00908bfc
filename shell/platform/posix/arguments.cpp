/*
 * Copies argv without the program's own name; a missing argv gives an empty list.
 */
#include "shell/platform/arguments.hpp"

namespace lumora::platform {

std::vector<std::string> start_arguments(int argc, char** argv) {
  if (argc <= 1 || !argv) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace lumora::platform
