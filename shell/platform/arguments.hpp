#pragma once
// The arguments this program was started with, after its own name, as UTF-8 text.
#include <string>
#include <vector>

namespace lumora::platform {

// POSIX: argv as given. Windows: the wide command line as CommandLineToArgvW reads it (main's
// argv holds the arguments in the ANSI code page, which loses what it can't spell).
std::vector<std::string> start_arguments(int argc, char** argv);

}  // namespace lumora::platform
