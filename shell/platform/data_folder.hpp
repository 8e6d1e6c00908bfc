#pragma once
// Where the per-user data folder lives, and how a folder private to the user is made.
#include <filesystem>

#include "shell/core/result.hpp"

namespace lumora::platform {

// The user's base folder for local application data, in which the data folder is named by the
// identifier. Windows: the known folder for local application data (FOLDERID_LocalAppData).
// POSIX: $XDG_DATA_HOME when set and absolute, else $HOME/.local/share. Fails when there is
// none. Does not create anything.
Result<std::filesystem::path> user_data_base();

// Creates `folder` and any missing parents, and leaves `folder` itself reachable by this user
// only: mode 0700 on POSIX (an existing folder is tightened to it); on Windows the inherited
// ACL of the user's profile already is. Fails with a message naming the folder.
Result<void> create_private_folder(const std::filesystem::path& folder);

}  // namespace lumora::platform
