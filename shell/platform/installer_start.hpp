#pragma once
// Starting a downloaded update installer.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/result.hpp"

namespace lumora::platform {

// Starts `program` and does not wait for it. `args` are its arguments one by one; `parameters`
// is the same list as one Windows command-line text. Windows: ShellExecuteW with the verb
// "open", `parameters`, no working folder, shown normally (SW_SHOW). POSIX: the file is made
// executable for this user and started with `args` (start_program). Fails, with the system's
// reason, when it can't be started.
Result<void> start_installer(const std::filesystem::path& program,
                             const std::vector<std::string>& args, std::string_view parameters);

}  // namespace lumora::platform
