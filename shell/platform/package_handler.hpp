#pragma once
// Handing a downloaded package file to the desktop's installer for its kind.
#include <filesystem>
#include <string_view>

#include "shell/core/result.hpp"

namespace lumora::platform {

// Starts the desktop's default application for `content_type` (a MIME type) with `file` and
// returns at once; that application does the installing and asks for approval itself. Fails,
// starting nothing, when no application is set for the type or it cannot be started. Linux:
// GIO's default handler (the desktop files and mimeapps.list of the XDG folders).
Result<void> open_with_type_handler(const std::filesystem::path& file,
                                    std::string_view content_type);

}  // namespace lumora::platform
