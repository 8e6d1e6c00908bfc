#pragma once
// Scratch space that no other user can see or swap out.
#include <filesystem>
#include <string_view>

#include "shell/core/result.hpp"

namespace lumora::platform {

// Creates a new, uniquely named folder inside the system's temporary folder (POSIX: $TMPDIR
// or /tmp; Windows: GetTempPath2W), reachable by this user only (0700 on POSIX), its name
// starting with `prefix`. The caller removes it when done. Fails with the system's reason.
Result<std::filesystem::path> make_private_temp_dir(std::string_view prefix);

}  // namespace lumora::platform
