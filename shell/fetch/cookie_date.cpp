/*
 * Reads a cookie's expiry text into Unix seconds without a fixed layout. The text is cut at
 * delimiters into tokens, and each goes to the first of time, day, month and year that is still
 * missing and accepts it; a token none accepts, such as "GMT", is passed over. Only after the last
 * token are missing parts and ranges checked, and the calendar conversion comes last.
 */
#include "shell/fetch/cookie_date.hpp"

#include <array>
#include <vector>

#include "shell/core/ascii.hpp"
#include "shell/platform/utc_time.hpp"

namespace lumora::fetch {

namespace {

bool delimiter(unsigned char c) {
  // The gap from 0x30 to 0x3A leaves out the digits and the colon, so "08:49:37" stays one token,
  // while "06-Nov-94" splits into three at the hyphens.
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// 1*max DIGIT at the front, then nothing or a non-digit: the value and where the digits end.
std::optional<int> leading_number(std::string_view t, std::size_t min, std::size_t max,
                                  std::size_t* end = nullptr) {
  std::size_t n = 0;
  int v = 0;
  while (n < t.size() && digit(t[n])) {
    // One digit too many refuses the token instead of cutting it: "1994" with max 2 is no day, so
    // it stays available as the year.
    if (n == max) return std::nullopt;
    v = v * 10 + (t[n] - '0');
    ++n;
  }
  if (n < min) return std::nullopt;
  if (end) *end = n;
  return v;
}

// hms-time: 1*2DIGIT ":" 1*2DIGIT ":" 1*2DIGIT, then nothing or a non-digit.
bool parse_time(std::string_view t, int& h, int& m, int& s) {
  std::size_t at = 0;
  auto part = [&](int& out, bool last) {
    std::size_t used = 0;
    auto v = leading_number(t.substr(at), 1, 2, &used);
    if (!v) return false;
    out = *v;
    at += used;
    if (last) return true;
    if (at >= t.size() || t[at] != ':') return false;
    ++at;
    return true;
  };
  return part(h, false) && part(m, false) && part(s, true);
}

std::optional<int> parse_month(std::string_view t) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (t.size() < 3) return std::nullopt;
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (iequals(t.substr(0, 3), kMonths[i])) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in(int month, int year) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must be 1 to 12, as parse_month returns it, because it indexes the table.
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::int64_t> parse_cookie_date(std::string_view text) {
  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && delimiter(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t start = i;
    while (i < text.size() && !delimiter(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  bool have_time = false, have_day = false, have_month = false, have_year = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  for (std::string_view t : tokens) {
    // The time has to be tried first: leading_number stops at the colon, so "08:49:37" would
    // otherwise pass as day 8.
    if (!have_time && parse_time(t, hour, minute, second)) {
      have_time = true;
    } else if (auto d = have_day ? std::nullopt : leading_number(t, 1, 2)) {
      day = *d;
      have_day = true;
    } else if (auto m = have_month ? std::nullopt : parse_month(t)) {
      month = *m;
      have_month = true;
    } else if (auto y = have_year ? std::nullopt : leading_number(t, 2, 4)) {
      year = *y;
      have_year = true;
    }
  }
  if (year >= 70 && year <= 99) year += 1900;
  // With no year token, 0 becomes 2000 here, and only the have_year test below refuses it.
  if (year >= 0 && year <= 69) year += 2000;
  if (!have_time || !have_day || !have_month || !have_year) return std::nullopt;
  if (day < 1 || year < 1601 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // Comes after the have_month test because days_in can't take month 0; it refuses 29 February
  // 2023 but not 2024.
  if (day > days_in(month, year)) return std::nullopt;
  return platform::unix_seconds(platform::UtcFields{year, month, day, hour, minute, second});
}

}  // namespace lumora::fetch
