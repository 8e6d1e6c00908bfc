#pragma once
// The install step of a packaged Linux build: the verified download must be a Debian package;
// it is written into a fresh private temporary folder and handed to the desktop's handler for
// Debian packages, which asks for the administrator's approval and installs it. Nothing of the
// package is run by this program.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "shell/core/result.hpp"

namespace lumora::updater {

inline constexpr std::string_view kDebianPackageType = "application/vnd.debian.binary-package";

// The installer kind stamped into a packaged Linux build.
inline constexpr std::string_view kDebianKind = "deb";

// An ar archive whose first member is "debian-binary", as dpkg-deb writes every package.
bool is_debian_package(std::span<const std::uint8_t> bytes);

// "<product>-<version>-installer.deb".
std::string package_file_name(std::string_view product, std::string_view version);

// Hands the written package file over; fails with the reason when nothing could take it.
using PackageOpener = std::function<Result<void>(const std::filesystem::path& package)>;

// Writes `bytes` as package_file_name(...) into a new private folder named by
// temp_dir_prefix(...) and passes the file to `open`. Bytes that are not a Debian package
// fail with "invalid updater binary format" before anything is written; when `open` fails
// the folder is removed again. Gives the written file.
Result<std::filesystem::path> write_and_open_package(std::string_view product,
                                                     std::string_view version,
                                                     std::span<const std::uint8_t> bytes,
                                                     const PackageOpener& open);

}  // namespace lumora::updater
