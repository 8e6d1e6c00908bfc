/*
 * Fixes how versions are read, written and ordered. Accepted text goes through parse_version and
 * comes back from to_string in a normal form without leading `v` letters. Ordering goes through
 * compare, which weighs precedence first and falls back on the build parts for a tie, so that two
 * builds of one release can still be told apart.
 */
#include "shell/updater/semver.hpp"

#include <gtest/gtest.h>

namespace lumora::updater {
namespace {

TEST(Semver, ParsesAndWritesTheNormalForm) {
  struct Case {
    const char* text;
    const char* normal;  // nullptr: refused
  };
  // The largest major number taken is 18446744073709551615, the top of an unsigned 64-bit integer;
  // one more is refused instead of wrapping to 0. A leading zero is refused in `1.2.3-01`, a
  // numeric identifier, but allowed in `0A`, which is not a number.
  const Case cases[] = {
      {"0.1.5", "0.1.5"},
      {"v0.2.0", "0.2.0"},
      {"vvv1.2.3", "1.2.3"},
      {"1.2.3-rc.1+build.5", "1.2.3-rc.1+build.5"},
      {"1.2.3+001", "1.2.3+001"},  // build identifiers may have leading zeros
      {"1.2.3-0A.is.legal", "1.2.3-0A.is.legal"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"18446744073709551616.0.0", nullptr},
      {"", nullptr},
      {"v", nullptr},
      {"1.2", nullptr},
      {"1.2.3.4", nullptr},
      {"01.2.3", nullptr},
      {"1.2.3-01", nullptr},
      {"1.2.3-", nullptr},
      {"1.2.3-a..b", nullptr},
      {"1.2.3+", nullptr},
      {"1.2.3-a_b", nullptr},
      {"V1.2.3", nullptr},
      {" 1.2.3", nullptr},
      {"1.2.3 ", nullptr},
  };
  for (const Case& c : cases) {
    auto v = parse_version(c.text);
    if (!c.normal) {
      EXPECT_FALSE(v.ok()) << c.text;
      if (!v.ok()) {
        // The message need only contain this phrase, so its details can change without touching
        // the table.
        EXPECT_NE(v.error().find("invalid version"), std::string::npos) << v.error();
      }
      continue;
    }
    EXPECT_TRUE(v.ok()) << c.text << ": " << v.error();
    if (!v.ok()) continue;
    EXPECT_EQ(to_string(*v), c.normal);
  }
}

TEST(Semver, PrecedenceThenBuildParts) {
  struct Case {
    const char* a;
    const char* b;
    int order;  // sign of compare(a, b)
  };
  // The pre-release numbers of 23 and 24 digits do not fit in 64 bits, so they must be ordered
  // without converting them to an integer. For build parts, equal values with more leading zeros
  // come later: `1`, then `01`, then `2`.
  const Case cases[] = {
      {"0.1.5", "0.1.5", 0},
      {"v0.1.5", "0.1.5", 0},
      {"0.1.5+2", "0.1.5+1", 1},
      {"0.1.6-beta.1", "0.1.5", 1},
      {"0.1.5-rc.1", "0.1.5", -1},
      {"0.2.0", "0.1.5", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.10.0", "0.9.0", 1},
      // Pre-release order from the Semantic Versioning 2.0.0 text.
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"1.0.0-beta", "1.0.0-beta.2", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-beta.11", "1.0.0-rc.1", -1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"1.0.0-99999999999999999999999", "1.0.0-100000000000000000000000", -1},
      // Build parts decide only when precedence is equal.
      {"0.1.5", "0.1.5+1", -1},
      {"0.1.5+1", "0.1.5+01", -1},
      {"0.1.5+01", "0.1.5+2", -1},
      {"0.1.5+9", "0.1.5+a", -1},
      {"0.1.5+B", "0.1.5+a", -1},
      {"0.1.5+a", "0.1.5+a.1", -1},
      {"0.1.6", "0.1.5+999", 1},
      {"0.1.5-rc.1+9", "0.1.5", -1},
  };
  for (const Case& c : cases) {
    auto a = parse_version(c.a), b = parse_version(c.b);
    EXPECT_TRUE(a.ok() && b.ok()) << c.a << " " << c.b;
    if (!(a.ok() && b.ok())) continue;
    int got = compare(*a, *b);
    // Reduces the result to -1, 0 or 1, because compare promises a sign and not a size.
    EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign: `0.1.5+2` against `0.1.5+1` gives 1, and the
    // reverse gives -1.
    int back = compare(*b, *a);
    EXPECT_EQ((back > 0) - (back < 0), -c.order) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace lumora::updater
