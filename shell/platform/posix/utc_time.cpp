/*
 * Converts between Unix seconds and UTC calendar fields, independent of the local time zone, with
 * nullopt for what can't be converted.
 */
#include "shell/platform/utc_time.hpp"

#include <ctime>
#include <limits>

namespace lumora::platform {

std::optional<UtcFields> utc_fields(std::int64_t unix_seconds) {
  // Matters where time_t is narrower than 64 bits: the cast below would otherwise change the
  // value.
  if (unix_seconds < std::numeric_limits<std::time_t>::min() ||
      unix_seconds > std::numeric_limits<std::time_t>::max()) {
    return std::nullopt;
  }
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return std::nullopt;
  return UtcFields{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}

std::optional<std::int64_t> unix_seconds(const UtcFields& f) {
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so January 1970 is stored as 70 and 0.
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  // timegm normalises tm in place, which the check below relies on; month 13 becomes January of
  // the next year.
  std::time_t t = timegm(&tm);
  // -1 is also one second before 1970; only then does the broken-down time say so.
  if (t == static_cast<std::time_t>(-1) &&
      !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31 && tm.tm_hour == 23 &&
        tm.tm_min == 59 && tm.tm_sec == 59)) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(t);
}

}  // namespace lumora::platform
