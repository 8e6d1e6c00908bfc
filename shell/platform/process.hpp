#pragma once
// Starting programs: the restart of this one, and others the shell hands work to.
#include <filesystem>
#include <string>
#include <vector>

#include "shell/core/result.hpp"

namespace lumora::platform {

// The path this program was started from, taken once at start-up before anything can replace
// the file (an update installer may, while the program runs). POSIX: argv[0] made absolute
// when it names a folder, else the running image's path as the system records it now (found
// through PATH). Windows: GetModuleFileNameW. Empty when none can be found.
std::filesystem::path started_program_path(const char* argv0);

// Starts `program` with `args` (the arguments after the program's own name) as a new process
// that outlives this one and is not waited for. It gets this process's environment and
// standard input, output and error, and no other open file descriptors or handles. Fails, with
// the system's reason, when the program can't be started.
Result<void> start_program(const std::filesystem::path& program,
                           const std::vector<std::string>& args);

}  // namespace lumora::platform
