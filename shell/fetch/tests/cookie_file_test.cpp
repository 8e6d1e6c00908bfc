/*
 * Tests the cookie file's JSON form, the tab-separated Netscape line and the RFC 3339 dates in
 * both directions. Times are passed in as fixed numbers, so no result depends on the clock.
 */
#include "shell/fetch/cookie_file.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumora::fetch {
namespace {

// 2027-01-15 08:00:00 UTC, so an expiry of kNow + 3600 reads 09:00:00 below.
constexpr std::int64_t kNow = 1'800'000'000;

// Of the four cookies, "session" (expiry 0) and "old" (a second past) must not be written, which
// leaves two entries in their original order.
TEST(CookieFile, RoundTripKeepsPersistentCookiesOnly) {
  std::vector<Cookie> jar = {
      {"sid", "abc", "kick.example", true, "/", true, true, kNow + 3600, "", false, std::nullopt},
      {"pref", "dark", "kick.example", false, "/api", false, false, kNow + 86400, "", false,
       std::nullopt},
      {"session", "x", "kick.example", true, "/", false, false, 0, "", false, std::nullopt},
      {"old", "y", "kick.example", true, "/", false, false, kNow - 1, "", false, std::nullopt},
  };
  std::string text = cookie_file_text(jar, kNow);
  auto doc = nlohmann::json::parse(text);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["raw_cookie"],
            "sid=abc; HttpOnly; Secure; Path=/; Expires=Fri, 15 Jan 2027 09:00:00 GMT");
  EXPECT_EQ(doc[0]["domain"], (nlohmann::json{{"HostOnly", "kick.example"}}));
  EXPECT_EQ(doc[1]["domain"], (nlohmann::json{{"Suffix", "kick.example"}}));
  EXPECT_EQ(doc[1]["path"], (nlohmann::json::array({"/api", true})));
  EXPECT_EQ(doc[0]["expires"]["AtUtc"], rfc3339(kNow + 3600));

  auto loaded = parse_cookie_file(text, kNow);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 2u);
  // Comparing the Netscape lines checks name, value, domain, path, flags and expiry at once.
  EXPECT_EQ(netscape_line((*loaded)[0]), netscape_line(jar[0]));
  EXPECT_EQ(netscape_line((*loaded)[1]), netscape_line(jar[1]));

  // Expired by the time of the next start: dropped on load.
  auto later = parse_cookie_file(text, kNow + 7200);
  // Two hours on, "sid" (one hour) has expired and "pref" (one day) has not.
  ASSERT_TRUE(later);
  ASSERT_EQ(later->size(), 1u);
  EXPECT_EQ((*later)[0].name, "pref");
}

TEST(CookieFile, GarbageIsNotACookieFile) {
  // One unusable entry fails the whole file. The last text is valid JSON, but its domain is a
  // plain string where the round trip above has a HostOnly or Suffix object.
  const char* texts[] = {"",
                         "{}",
                         "not json",
                         "[1]",
                         "[{\"raw_cookie\": 5}]",
                         "\"[]\"",
                         "[{\"raw_cookie\":\"a=b\",\"path\":[\"/\",true],\"domain\":\"NotPresent\","
                         "\"expires\":{\"AtUtc\":\"2030-01-01T00:00:00Z\"}}]"};
  for (const char* t : texts) EXPECT_FALSE(parse_cookie_file(t, kNow)) << t;
  // An empty array is a valid file with no cookies, unlike the empty text above.
  auto empty = parse_cookie_file("[]", kNow);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(CookieFile, NetscapeLinesAsLibcurlWritesThem) {
  // The #HttpOnly_ prefix is a flag, not a comment, and the leading dot marks a cookie that covers
  // subdomains; the parsed domain loses both, and writing puts them back.
  auto c = parse_netscape_line("#HttpOnly_.kick.example\tTRUE\t/\tTRUE\t1900000000\tname\tva=lue");
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->http_only);
  EXPECT_FALSE(c->host_only);
  EXPECT_EQ(c->domain, "kick.example");
  EXPECT_EQ(c->value, "va=lue");
  EXPECT_EQ(netscape_line(*c), "#HttpOnly_.kick.example\tTRUE\t/\tTRUE\t1900000000\tname\tva=lue");
  EXPECT_FALSE(parse_netscape_line("# comment"));
  EXPECT_FALSE(parse_netscape_line("too\tfew"));
}

TEST(CookieFile, Rfc3339) {
  EXPECT_EQ(rfc3339(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(parse_rfc3339("2027-01-15T09:00:00Z"), 1800003600);
  // 10:00 at +01:00 is 09:00 UTC, the same second as above; the fraction is dropped.
  EXPECT_EQ(parse_rfc3339("2027-01-15T10:00:00.123+01:00"), 1800003600);
  EXPECT_FALSE(parse_rfc3339("2027-01-15 nope"));
  EXPECT_FALSE(parse_rfc3339("2027-13-15T09:00:00Z"));
}

}  // namespace
}  // namespace lumora::fetch
