#include "shell/platform/temp_dir.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace lumora::platform {

Result<std::filesystem::path> make_private_temp_dir(std::string_view prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return fail("no temporary folder: " + ec.message());
  // mkdtemp makes the folder 0700 under a name no one could have prepared.
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    return fail("cannot create a temporary folder in " + base.string() + ": " +
                std::strerror(errno));
  }
  return std::filesystem::path(pattern);
}

}  // namespace lumora::platform
