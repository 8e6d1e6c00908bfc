/*
 * Checks the conversion between Unix time and UTC fields in both directions, on either side of
 * 1970, on a leap day and at the end of a century.
 */
#include "shell/platform/utc_time.hpp"

#include <gtest/gtest.h>

#include <array>

namespace lumora::platform {
namespace {

TEST(UtcTime, FieldsAndBackAcrossTheEdges) {
  struct Case {
    std::int64_t t;
    UtcFields fields;
  };
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 4}},
      {-1, {1969, 12, 31, 23, 59, 59, 3}},  // also timegm's error value
      {951782400, {2000, 2, 29, 0, 0, 0, 2}},
      {1800003600, {2027, 1, 15, 9, 0, 0, 5}},
      {4102444799, {2099, 12, 31, 23, 59, 59, 4}},
  };
  for (const auto& c : cases) {
    // The optional is asserted first because the lines below read through it.
    auto f = utc_fields(c.t);
    ASSERT_TRUE(f) << c.t;
    EXPECT_EQ((std::array{f->year, f->month, f->day, f->hour, f->minute, f->second, f->weekday}),
              (std::array{c.fields.year, c.fields.month, c.fields.day, c.fields.hour,
                          c.fields.minute, c.fields.second, c.fields.weekday}))
        << c.t;
    // For -1 this must yield a value, not nullopt: one second before 1970 is a valid time.
    EXPECT_EQ(unix_seconds(c.fields), c.t);
  }
  // Out-of-range fields carry over: the 32nd of December is the 1st of January.
  EXPECT_EQ(unix_seconds({2026, 12, 32, 0, 0, 0}), unix_seconds({2027, 1, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace lumora::platform
