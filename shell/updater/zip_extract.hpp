#pragma once
// Extracting a zipped installer into a fresh folder (libzip, from memory).
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "shell/core/result.hpp"

namespace lumora::updater {

// Extracts every entry in directory order and answers the files written, in that order. An
// entry that would land outside `dir` (absolute, "..", a link) refuses the whole archive, as
// does more than `max_total` bytes of content.
Result<std::vector<std::filesystem::path>> extract_zip(std::span<const std::uint8_t> archive,
                                                       const std::filesystem::path& dir,
                                                       std::uint64_t max_total);

}  // namespace lumora::updater
