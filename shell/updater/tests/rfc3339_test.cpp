/*
 * Checks parse_rfc3339 and format_rfc3339 as a pair: accepted text is parsed, written back and
 * compared with one normal form. A lower-case or space separator, a zero offset and a zero
 * fraction disappear in that form, while other offsets are kept instead of being converted to UTC.
 * Refused text must give its exact reason.
 */
#include "shell/updater/rfc3339.hpp"

#include <gtest/gtest.h>

namespace lumora::updater {
namespace {

TEST(Rfc3339, ReadAndWrittenBack) {
  struct Case {
    const char* text;
    const char* written;  // nullptr: refused
    // The default lets accepted rows stop after two values. Refused rows give the whole message,
    // which is compared for equality.
    const char* reason = "";
  };
  // A tenth fraction digit is dropped. Second 60 passes as a leap second, but 61 does not. The day
  // limit follows month and year: February 29 passes in 2024 and fails in 2025.
  const Case cases[] = {
      {"2025-01-02T03:04:05Z", "2025-01-02T03:04:05Z"},
      {"2025-01-02t03:04:05z", "2025-01-02T03:04:05Z"},
      {"2025-01-02 03:04:05Z", "2025-01-02T03:04:05Z"},
      {"2025-01-02T03:04:05+00:00", "2025-01-02T03:04:05Z"},
      {"2025-01-02T03:04:05-00:00", "2025-01-02T03:04:05Z"},
      {"2025-01-02T03:04:05+02:30", "2025-01-02T03:04:05+02:30"},
      {"2025-01-02T03:04:05-03:00", "2025-01-02T03:04:05-03:00"},
      {"2025-01-02T03:04:05.000Z", "2025-01-02T03:04:05Z"},
      {"2025-01-02T03:04:05.5Z", "2025-01-02T03:04:05.5Z"},
      {"2025-01-02T03:04:05.123456789Z", "2025-01-02T03:04:05.123456789Z"},
      {"2025-01-02T03:04:05.1234567891Z", "2025-01-02T03:04:05.123456789Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
      {"2025-13-01T00:00:00Z", nullptr, "month out of range"},
      {"2025-00-01T00:00:00Z", nullptr, "month out of range"},
      {"2025-02-29T00:00:00Z", nullptr, "day out of range"},
      {"2025-04-31T00:00:00Z", nullptr, "day out of range"},
      {"2025-01-01T24:00:00Z", nullptr, "hour out of range"},
      {"2025-01-01T00:60:00Z", nullptr, "minute out of range"},
      {"2025-01-01T00:00:61Z", nullptr, "second out of range"},
      {"2025-01-01T00:00:00+24:00", nullptr, "offset out of range"},
      {"2025-01-01T00:00:00", nullptr, "premature end of input"},
      {"2025-01-01", nullptr, "premature end of input"},
      {"2025-01-01T00:00:00.Z", nullptr, "invalid characters"},
      {"2025-01-01T00:00:00Zjunk", nullptr, "trailing input"},
      {"25-01-01T00:00:00Z", nullptr, "invalid characters"},
      {"yesterday", nullptr, "invalid characters"},
      {"", nullptr, "premature end of input"},
  };
  for (const Case& c : cases) {
    auto t = parse_rfc3339(c.text);
    if (!c.written) {
      EXPECT_FALSE(t.ok()) << c.text;
      // A refused row has no written form to compare, so a text that parsed after all has nothing
      // more to check.
      if (t.ok()) continue;
      EXPECT_EQ(t.error(), c.reason) << c.text;
      continue;
    }
    EXPECT_TRUE(t.ok()) << c.text << ": " << t.error();
    if (!t.ok()) continue;
    EXPECT_EQ(format_rfc3339(*t), c.written) << c.text;
  }
}

}  // namespace
}  // namespace lumora::updater
