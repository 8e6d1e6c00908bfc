#pragma once
// The per-user data folder: the local application-data folder joined with the identifier.
#include <filesystem>
#include <string>

#include "shell/core/result.hpp"

namespace lumora {

// $XDG_DATA_HOME when set and absolute, else $HOME/.local/share (the XDG rule); joined with id.
Result<std::filesystem::path> data_folder_path(const char* xdg_data_home, const char* home,
                                               const std::string& identifier);

// The folder for this user, created when absent.
Result<std::filesystem::path> ensure_data_folder(const std::string& identifier);

}  // namespace lumora
