#pragma once
// Which ZIP entries may be extracted: only ones that stay inside the extraction directory.
// Pure functions.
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
// separator, as Windows would read it.
Result<EntryPath> entry_path(std::string_view name);

// A symbolic link stored by a Unix zip tool (mode bits in the upper half of the attributes).
bool is_link_entry(std::uint8_t opsys, std::uint32_t external_attributes);

}  // namespace lumora::updater
