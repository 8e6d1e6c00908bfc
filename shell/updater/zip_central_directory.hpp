#pragma once
// The entry names of a ZIP archive as its central directory holds them, byte for byte. libzip
// hands names out as C strings, with a NUL already replaced, so the entry rules judge these
// instead. Pure function.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shell/core/result.hpp"

namespace lumora::updater {

// In the directory's order (libzip's index order); ZIP64 directories too.
Result<std::vector<std::string>> central_directory_names(std::span<const std::uint8_t> archive);

}  // namespace lumora::updater
