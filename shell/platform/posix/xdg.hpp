#pragma once
// The XDG base-directory rule for user data, apart from the environment so it can be tested.
#include <filesystem>

#include "shell/core/result.hpp"

namespace lumora::platform::posix {

// $XDG_DATA_HOME when set and absolute, else $HOME/.local/share; a failure without a home.
Result<std::filesystem::path> xdg_data_base(const char* xdg_data_home, const char* home);

}  // namespace lumora::platform::posix
