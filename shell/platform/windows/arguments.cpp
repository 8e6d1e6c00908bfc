/*
 * Reads the arguments from the process's wide command line and returns them narrowed, ignoring the
 * two parameters.
 */
#include <windows.h>

#include "shell/platform/arguments.hpp"

#include <shellapi.h>

#include "shell/platform/windows/wide.hpp"

namespace lumora::platform {

std::vector<std::string> start_arguments(int, char**) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  // Index 0 is the program's name; a failed parse gives an empty list.
  for (int i = 1; argv && i < argc; ++i) args.push_back(windows::narrow(argv[i]));
  LocalFree(argv);
  return args;
}

}  // namespace lumora::platform
