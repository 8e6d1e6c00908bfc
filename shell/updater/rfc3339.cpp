/*
 * Parses RFC 3339 text into a DateTime and prints one back. A small cursor walks the text from
 * left to right, and the first field that does not fit ends the parse with a reason. Date and time
 * ranges are checked after the whole text has been read; the offset is checked as soon as it is
 * read. The fields stay as written beside their offset and are not converted to UTC.
 */
#include "shell/updater/rfc3339.hpp"

#include <cstdio>

namespace lumora::updater {

namespace {

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12 because it indexes the table, so the parser checks the month before the day.
int days_in(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// A failed read leaves the cursor on the character that did not fit, so at_end() afterwards tells
// text that was cut off from text that is wrong.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  // Exactly n digits.
  bool digits(int n, int& out) {
    out = 0;
    for (int k = 0; k < n; ++k) {
      if (at_end() || s_[i_] < '0' || s_[i_] > '9') return false;
      out = out * 10 + (s_[i_++] - '0');
    }
    return true;
  }
  bool take(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  bool take_any(std::string_view set) {
    if (at_end() || set.find(s_[i_]) == std::string_view::npos) return false;
    ++i_;
    return true;
  }
  std::size_t pos() const { return i_; }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  Reader r(text);
  DateTime t;
  auto bad = [&](const char* why) { return Result<DateTime>(fail(why)); };
  auto short_or_bad = [&]() {
    return bad(r.at_end() ? "premature end of input" : "invalid characters");
  };

  if (!r.digits(4, t.year) || !r.take('-') || !r.digits(2, t.month) || !r.take('-') ||
      !r.digits(2, t.day))
    return short_or_bad();
  if (!r.take_any("Tt ")) return short_or_bad();
  if (!r.digits(2, t.hour) || !r.take(':') || !r.digits(2, t.minute) || !r.take(':') ||
      !r.digits(2, t.second))
    return short_or_bad();
  if (r.take('.')) {
    int digits = 0;
    std::uint32_t ns = 0;
    while (r.peek() >= '0' && r.peek() <= '9') {
      int d = 0;
      r.digits(1, d);
      // Digits past the ninth are read but dropped, without rounding.
      if (digits < 9) ns = ns * 10 + static_cast<std::uint32_t>(d);
      ++digits;
    }
    if (digits == 0) return short_or_bad();
    // Scales to nanoseconds: ".5" leaves ns at 5 after one digit, and eight more steps make it
    // 500000000.
    for (int k = digits; k < 9; ++k) ns *= 10;
    t.nanosecond = ns;
  }
  if (r.take_any("Zz")) {
    t.offset_minutes = 0;
  } else {
    char sign = r.peek();
    if (!r.take_any("+-")) return short_or_bad();
    int oh = 0, om = 0;
    if (!r.digits(2, oh) || !r.take(':') || !r.digits(2, om)) return short_or_bad();
    if (oh > 23 || om > 59) return bad("offset out of range");
    // "+05:30" gives 330 and "-08:00" gives -480.
    t.offset_minutes = (sign == '-' ? -1 : 1) * (oh * 60 + om);
  }
  if (!r.at_end()) return bad("trailing input");
  if (t.month < 1 || t.month > 12) return bad("month out of range");
  if (t.day < 1 || t.day > days_in(t.year, t.month)) return bad("day out of range");
  // No lower bounds are needed from here on, since digits() accepts no sign.
  if (t.hour > 23) return bad("hour out of range");
  if (t.minute > 59) return bad("minute out of range");
  // 60 only for a leap second.
  if (t.second > 60) return bad("second out of range");
  return t;
}

std::string format_rfc3339(const DateTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  std::string out = buf;
  if (t.nanosecond) {
    std::snprintf(buf, sizeof buf, ".%09u", static_cast<unsigned>(t.nanosecond));
    // ".050000000" is cut to ".05"; a nonzero nanosecond leaves a digit for the loop to stop at.
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (t.offset_minutes == 0) return out + "Z";
  // The sign is printed on its own, because division and remainder of -90 would both be negative;
  // -90 prints as "-01:30".
  int m = t.offset_minutes < 0 ? -t.offset_minutes : t.offset_minutes;
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offset_minutes < 0 ? '-' : '+', m / 60, m % 60);
  return out + buf;
}

}  // namespace lumora::updater
