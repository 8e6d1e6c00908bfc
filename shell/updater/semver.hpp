#pragma once
// Semantic versions as release manifests write them: any number of leading "v", then
// major.minor.patch with optional pre-release and build parts. Pure functions.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/result.hpp"

namespace lumora::updater {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build identifiers
};

Result<Version> parse_version(std::string_view text);

// The normal form: no "v", parts joined by "." "-" "+".
std::string to_string(const Version& v);

// Semantic Versioning 2.0.0 precedence; when that is equal, the build parts decide (see .cpp).
// Negative, zero or positive.
int compare(const Version& a, const Version& b);

}  // namespace lumora::updater
