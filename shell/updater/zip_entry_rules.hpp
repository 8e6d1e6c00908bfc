#pragma once
// Which ZIP entries may be extracted: only ones that stay inside the extraction directory and
// mean the same file on every system. Pure functions.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/core/result.hpp"

namespace lumora::updater {

struct EntryPath {
  std::string relative;  // "/"-separated, no "." or empty parts
  bool directory = false;
};

// Refuses absolute paths (either slash, drive letters), "..", ":" and NUL; "\" counts as a
// separator, as Windows would read it. Also refuses what Windows reads as another name than
// the one written: a component ending in "." or " " (Windows drops them: ".. " is ".."), and
// reserved device names ("CON", "NUL.exe", "COM1.txt").
Result<EntryPath> entry_path(std::string_view name);

// Two entries with the same key would land in one file (the later overwriting the earlier,
// or, names differing only in case, on a system that ignores case): an archive holding both
// is refused.
std::string entry_key(const EntryPath& path);

// No installer needs more entries; each one costs time before anything is written.
inline constexpr std::int64_t kMaxArchiveEntries = 10000;

// A symbolic link stored by a Unix zip tool (mode bits in the upper half of the attributes).
bool is_link_entry(std::uint8_t opsys, std::uint32_t external_attributes);

}  // namespace lumora::updater
