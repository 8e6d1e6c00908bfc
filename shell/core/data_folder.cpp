/*
 * Builds the folder path in a step that takes the environment values as arguments, so tests can
 * pass their own; ensure_data_folder supplies the real ones and creates the directories.
 */
#include "shell/core/data_folder.hpp"

#include <cstdlib>
#include <system_error>

namespace lumora {

Result<std::filesystem::path> data_folder_path(const char* xdg_data_home, const char* home,
                                               const std::string& identifier) {
  std::filesystem::path base;
  // The null test must come first, since a path can't be built from a null pointer; an empty or
  // relative value isn't absolute and falls through to home.
  if (xdg_data_home && std::filesystem::path(xdg_data_home).is_absolute()) {
    base = xdg_data_home;
  } else if (home && std::filesystem::path(home).is_absolute()) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    return fail("no home folder to keep the data folder in");
  }
  return base / identifier;
}

Result<std::filesystem::path> ensure_data_folder(const std::string& identifier) {
  auto path = data_folder_path(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), identifier);
  if (!path) return path;
  std::error_code ec;
  std::filesystem::create_directories(*path, ec);
  if (ec || !std::filesystem::is_directory(*path)) {
    return fail("cannot create the data folder " + path->string() + ": " + ec.message());
  }
  return path;
}

}  // namespace lumora
