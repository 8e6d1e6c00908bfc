#pragma once
// Unix time to and from calendar fields in UTC, without the C library's locale or time zone.
#include <cstdint>
#include <optional>

namespace lumora::platform {

struct UtcFields {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;   // 0 to 60
  int weekday = 4;  // 0 = Sunday; ignored by unix_seconds
};

// The UTC calendar fields of a Unix time (POSIX gmtime_r, Windows gmtime_s); nullopt when the
// time is outside what the system can break down.
std::optional<UtcFields> utc_fields(std::int64_t unix_seconds);

// The Unix time of fields read as UTC (POSIX timegm, Windows _mkgmtime); fields out of their
// range carry over as those functions do. nullopt when the system can't represent it.
std::optional<std::int64_t> unix_seconds(const UtcFields& fields);

}  // namespace lumora::platform
