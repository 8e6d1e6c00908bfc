#pragma once
// The manifest address: the configured endpoint with its placeholders filled in. Pure.
#include <string>
#include <string_view>

#include "shell/core/result.hpp"

namespace lumora::updater {

// Refused when the shell starts: every endpoint must use https.
Result<void> check_endpoint(std::string_view endpoint);

// {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, each in its percent-encoded
// form first, then plain. The version is percent-encoded where it holds control characters,
// "+", DEL or bytes outside ASCII.
std::string fill_endpoint(std::string_view endpoint, std::string_view current_version,
                          std::string_view target, std::string_view arch,
                          std::string_view bundle_type);

}  // namespace lumora::updater
