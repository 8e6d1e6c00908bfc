#include "shell/platform/data_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "shell/platform/posix/xdg.hpp"

namespace lumora::platform {

namespace posix {

Result<std::filesystem::path> xdg_data_base(const char* xdg_data_home, const char* home) {
  if (xdg_data_home && std::filesystem::path(xdg_data_home).is_absolute()) {
    return std::filesystem::path(xdg_data_home);
  }
  if (home && std::filesystem::path(home).is_absolute()) {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return fail("no home folder to keep the data folder in");
}

}  // namespace posix

Result<std::filesystem::path> user_data_base() {
  return posix::xdg_data_base(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

Result<void> create_private_folder(const std::filesystem::path& folder) {
  const std::string name = folder.string();
  std::error_code ec;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  if (ec) return fail("cannot create the folder " + name + ": " + ec.message());
  if (::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("cannot create the folder " + name + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return fail("cannot create the folder " + name + ": not a folder");
  }
  // A folder from an older version may be open to others; a file system without modes
  // refuses the change, and that is no reason to stop.
  if ((st.st_mode & 077) != 0) ::chmod(name.c_str(), 0700);
  return {};
}

}  // namespace lumora::platform
