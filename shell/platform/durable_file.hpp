#pragma once
// Files that hold the user's data: private to the user, replaced whole or not at all.
#include <filesystem>
#include <string_view>

#include "shell/core/result.hpp"

namespace lumora::platform {

// Makes sure `file` exists and can be opened for reading and appending, readable and writable
// by this user only: created empty when absent, mode 0600 on POSIX (an existing file is
// tightened to it). Fails when the file can't be opened.
Result<void> ensure_private_file(const std::filesystem::path& file);

// Replaces `file` with `content` so that a crash or power loss at any moment leaves either the
// old file or the new one, whole, never a torn or empty one: a uniquely named temporary file
// beside it (private to the user, as above) is written, flushed to disk, renamed over `file`,
// and the folder's entry flushed (POSIX: fsync of the folder; Windows: MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH after FlushFileBuffers). Every step is
// checked; on failure the temporary file is removed, `file` keeps its previous content, and
// the message says which step failed. Callers serialise writes to the same file.
Result<void> replace_file_durably(const std::filesystem::path& file, std::string_view content);

}  // namespace lumora::platform
