#include "shell/platform/utc_time.hpp"

namespace lumora::platform {

// The C runtime's gmtime_s and _mkgmtime stop at 1970 (and 3000); the civil calendar itself
// has no such edge, so the days are counted directly (proleptic Gregorian, UTC).
namespace {

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

}  // namespace

std::optional<UtcFields> utc_fields(std::int64_t unix_seconds) {
  constexpr std::int64_t kLimit = 253402300799;  // 9999-12-31T23:59:59Z
  if (unix_seconds > kLimit || unix_seconds < -62135596800) return std::nullopt;
  const std::int64_t days = floor_div(unix_seconds, 86400);
  const std::int64_t secs = unix_seconds - days * 86400;
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
  UtcFields f;
  f.year = static_cast<int>(year);
  f.month = static_cast<int>(month);
  f.day = static_cast<int>(day);
  f.hour = static_cast<int>(secs / 3600);
  f.minute = static_cast<int>(secs % 3600 / 60);
  f.second = static_cast<int>(secs % 60);
  f.weekday = static_cast<int>(floor_div(days + 4, 7) * -7 + days + 4);  // 1970-01-01: Thursday
  return f;
}

std::optional<std::int64_t> unix_seconds(const UtcFields& f) {
  // Months out of range carry into years, the rest into days and seconds, as timegm does.
  std::int64_t month0 = static_cast<std::int64_t>(f.month) - 1;
  std::int64_t year = f.year + floor_div(month0, 12);
  month0 -= floor_div(month0, 12) * 12;
  std::int64_t days = days_from_civil(year, static_cast<unsigned>(month0 + 1), 1) + f.day - 1;
  return days * 86400 + static_cast<std::int64_t>(f.hour) * 3600 +
         static_cast<std::int64_t>(f.minute) * 60 + f.second;
}

}  // namespace lumora::platform
