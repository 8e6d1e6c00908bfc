/*
 * Decides from an entry's name and attributes alone whether it may be extracted. entry_path
 * refuses a name outright or rebuilds it from its parts with "/" between them, and is_link_entry
 * looks at the mode bits.
 */
#include "shell/updater/zip_entry_rules.hpp"

#include <vector>

namespace lumora::updater {

namespace {
constexpr std::uint8_t kOpsysUnix = 3;
constexpr std::uint32_t kTypeMask = 0170000, kTypeLink = 0120000;
}  // namespace

Result<EntryPath> entry_path(std::string_view name) {
  auto refuse = [&](const char* why) {
    return Result<EntryPath>(
        fail("the archive entry `" + std::string(name) + "` was refused: " + why));
  };
  if (name.empty()) return refuse("empty name");
  if (name.find('\0') != std::string_view::npos) return refuse("NUL in its name");
  if (name[0] == '/' || name[0] == '\\') return refuse("absolute path");
  if (name.find(':') != std::string_view::npos) return refuse("drive or stream name");
  EntryPath out;
  // Noted now, because the rebuilt path loses its trailing separator.
  out.directory = name.back() == '/' || name.back() == '\\';
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    // Never resolved against the part before it, so ".." is refused at any depth.
    if (part == "..") return refuse("it leaves the extraction directory");
    if (!part.empty() && part != ".") {
      out.relative += (out.relative.empty() ? "" : "/") + std::string(part);
    }
    start = end + 1;
  }
  if (out.relative.empty()) return refuse("empty name");
  return out;
}

bool is_link_entry(std::uint8_t opsys, std::uint32_t attributes) {
  // The mask drops the permissions: 0120777 & 0170000 leaves 0120000, a link.
  return opsys == kOpsysUnix && ((attributes >> 16) & kTypeMask) == kTypeLink;
}

}  // namespace lumora::updater
