#include "shell/updater/zip_entry_rules.hpp"

#include <array>
#include <vector>

#include "shell/core/ascii.hpp"

namespace lumora::updater {

namespace {
constexpr std::uint8_t kOpsysUnix = 3;
constexpr std::uint32_t kTypeMask = 0170000, kTypeLink = 0120000;

// Windows opens a device for these names, with any extension and in any case.
bool reserved_on_windows(std::string_view part) {
  std::string stem = ascii_lower(part.substr(0, part.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static constexpr std::array<std::string_view, 6> kNames = {"con", "prn",    "aux",
                                                             "nul", "conin$", "conout$"};
  for (auto n : kNames) {
    if (stem == n) return true;
  }
  if (stem.size() < 4 || (!stem.starts_with("com") && !stem.starts_with("lpt"))) return false;
  std::string_view digit = std::string_view(stem).substr(3);
  // "0" to "9", and the superscripts "¹", "²", "³" that Windows counts as digits here.
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xc2\xb9" ||
         digit == "\xc2\xb2" || digit == "\xc2\xb3";
}
// Control characters written out ("\x00"), so a refusal reads whole wherever it is shown.
std::string shown_name(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

Result<EntryPath> entry_path(std::string_view name) {
  auto refuse = [&](const char* why) {
    return Result<EntryPath>(
        fail("the archive entry `" + shown_name(name) + "` was refused: " + why));
  };
  if (name.empty()) return refuse("empty name");
  if (name.find('\0') != std::string_view::npos) return refuse("NUL in its name");
  if (name[0] == '/' || name[0] == '\\') return refuse("absolute path");
  if (name.find(':') != std::string_view::npos) return refuse("drive or stream name");
  EntryPath out;
  out.directory = name.back() == '/' || name.back() == '\\';
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return refuse("it leaves the extraction directory");
    if (!part.empty() && part != ".") {
      if (part.back() == '.' || part.back() == ' ')
        return refuse("a name ending in a dot or a space");
      if (reserved_on_windows(part)) return refuse("a reserved device name");
      out.relative += (out.relative.empty() ? "" : "/") + std::string(part);
    }
    start = end + 1;
  }
  if (out.relative.empty()) return refuse("empty name");
  return out;
}

std::string entry_key(const EntryPath& path) { return ascii_lower(path.relative); }

bool is_link_entry(std::uint8_t opsys, std::uint32_t attributes) {
  // The mask drops the permissions: 0120777 & 0170000 leaves 0120000, a link.
  return opsys == kOpsysUnix && ((attributes >> 16) & kTypeMask) == kTypeLink;
}

}  // namespace lumora::updater
