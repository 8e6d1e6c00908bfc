#pragma once
// RFC 3339 date-times as release manifests write them, read and written back. Pure functions.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/core/result.hpp"

namespace lumora::updater {

struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC
};

// Fails with the reason, e.g. "month out of range".
Result<DateTime> parse_rfc3339(std::string_view text);

// "Z" for a zero offset, fractional seconds only when not zero (without trailing zeros).
std::string format_rfc3339(const DateTime& t);

}  // namespace lumora::updater
