/*
 * Recognises a Debian package by its first bytes, writes it to a private folder and passes the
 * path to a callback. write_and_open_package checks the bytes before it creates anything; once the
 * folder exists, a failed write or a failed callback removes it. On success the folder stays,
 * because the handler may still be reading the file.
 */
#include "shell/updater/package_install.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "shell/platform/path_text.hpp"
#include "shell/platform/temp_dir.hpp"
#include "shell/updater/install_plan.hpp"

namespace lumora::updater {

bool is_debian_package(std::span<const std::uint8_t> bytes) {
  // The global ar header, then the first member's 16-byte name field.
  constexpr std::string_view head = "!<arch>\ndebian-binary";
  // std::equal reads as many bytes as head holds, so shorter input must be turned away first.
  if (bytes.size() < head.size()) return false;
  return std::equal(head.begin(), head.end(), bytes.begin(),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

std::string package_file_name(std::string_view product, std::string_view version) {
  return std::string(product) + "-" + std::string(version) + "-installer.deb";
}

Result<std::filesystem::path> write_and_open_package(std::string_view product,
                                                     std::string_view version,
                                                     std::span<const std::uint8_t> bytes,
                                                     const PackageOpener& open) {
  if (!is_debian_package(bytes)) return fail("invalid updater binary format");
  auto dir = platform::make_private_temp_dir(temp_dir_prefix(product, version));
  if (!dir) return dir.failure();
  const auto file = *dir / package_file_name(product, version);
  // Removal errors end in ec and are dropped, so the caller sees the failure that led here.
  auto discard = [&dir] {
    std::error_code ec;
    std::filesystem::remove_all(*dir, ec);
  };

  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out)
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a full disk may show only here; hence the second
  // test of the stream.
  if (out) out.close();
  if (!out) {
    // Taken before discard, whose file calls may change errno.
    std::string reason = std::strerror(errno);
    discard();
    return fail("cannot write " + platform::path_text(file) + ": " + reason);
  }
  // The handler runs as this user and reads the file from here; the folder stays private.
  if (auto opened = open ? open(file) : Result<void>(fail("no handler for Debian packages"));
      !opened) {
    discard();
    return opened.failure();
  }
  return file;
}

}  // namespace lumora::updater
