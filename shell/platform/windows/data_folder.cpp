/*
 * Finds the user's local application-data folder and creates private folders. Privacy comes from
 * inherited access rules, so create_private_folder sets none itself and depends on being given a
 * path below the profile. Failures come back as a Result with the system's reason.
 */
#include "shell/platform/data_folder.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

#include "shell/platform/windows/wide.hpp"

namespace lumora::platform {

Result<std::filesystem::path> user_data_base() {
  wchar_t* path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
  std::filesystem::path base = SUCCEEDED(hr) && path ? std::filesystem::path(path) : "";
  // Freed on failure too, as the shell call requires; a null pointer is accepted.
  CoTaskMemFree(path);
  if (base.empty()) {
    return fail("no local application-data folder: " +
                windows::system_message(static_cast<unsigned long>(hr)));
  }
  return base;
}

Result<void> create_private_folder(const std::filesystem::path& folder) {
  // The folder inherits the ACL of the user's profile, which only the user (and the system's
  // administrators) can reach.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    return fail("cannot create the folder " + windows::narrow(folder.native()) + ": " +
                ec.message());
  // An existing folder is no error above, so this check is what rejects a plain file holding the
  // name.
  if (!std::filesystem::is_directory(folder, ec)) {
    return fail("cannot create the folder " + windows::narrow(folder.native()) + ": not a folder");
  }
  return {};
}

}  // namespace lumora::platform
