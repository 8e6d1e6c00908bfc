// The jar's pure rules: cookie dates, Set-Cookie headers, and the bounded record.
#include <gtest/gtest.h>

#include "shell/fetch/cookie_date.hpp"
#include "shell/fetch/cookie_store.hpp"
#include "shell/fetch/set_cookie.hpp"

namespace lumora::fetch {
namespace {

// The two parsers are driven by tables of input and expected result, and the store by short
// sequences of puts. The header parser and the store are handed the time as an argument, so the
// expected values are fixed numbers that don't depend on the day of the run. In the store tests
// each step builds on what earlier puts left behind, so their order can't be changed without
// working out the expected names again.
constexpr std::int64_t kNow = 1'800'000'000;  // 2027-01-15

TEST(CookieDate, ReadAsRfc6265AndBrowsersReadThem) {
  struct Case {
    const char* text;
    // An empty optional means the text is no date at all, which must stay distinct from a real
    // time such as 1.
    std::optional<std::int64_t> unix;
  };
  // kNow is 08:00:00 UTC, so the rows for 09:00 on the same day expect kNow + 3600 = 1800003600.
  const Case cases[] = {
      {"Thu, 01-Jan-70 00:00:01 GMT", 1},  // 70-99 are 19xx
      {"Thu, 01 Jan 1970 00:00:01 GMT", 1},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},  // asctime order
      {"Fri, 15 Jan 2027 09:00:00 GMT", 1800003600},
      {"15-jan-27 09:00:00", 1800003600},  // 00-69 are 20xx
      {"Wed, 29 Feb 2028 00:00:00 GMT", 1835395200},
      {"Thu, 30 Feb 2028 00:00:00 GMT", std::nullopt},
      {"Fri, 15 Jan 2027 24:00:00 GMT", std::nullopt},
      {"Fri, 15 Jan 1600 09:00:00 GMT", std::nullopt},
      {"Fri, 15 2027 09:00:00 GMT", std::nullopt},  // no month
      {"tomorrow", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_cookie_date(c.text), c.unix) << c.text;
}

TEST(SetCookie, AttributesExpiryAndScope) {
  struct Case {
    const char* header;
    const char* path;  // of the answering URL
    // When false, the parser must return nothing, and the fields after this one are not compared.
    bool kept;
    // 0 stands for a session cookie. 1 is a moment long past, and Max-Age=0 or below must give it
    // too, so every deletion looks like an expired cookie.
    std::int64_t expires;
    const char* domain;
    bool host_only;
    // Without a usable Path attribute this is the answering path cut before its last slash:
    // /one/two gives /one, and /x would give /.
    const char* cookie_path;
  };
  const std::int64_t cap = kNow + kMaxCookieLifetime;
  // Max-Age wins when Expires is there too, and an unreadable Max-Age counts as absent. A Domain
  // loses its leading dot and its capitals, and must cover the answering host: sub.kick.example
  // doesn't cover kick.example, so that cookie is refused whole.
  const Case cases[] = {
      {"a=1", "/api/v2/channels/x", true, 0, "kick.example", true, "/api/v2/channels"},
      {"a=1; Path=/", "/x", true, 0, "kick.example", true, "/"},
      {"a=1; Path=relative", "/one/two", true, 0, "kick.example", true, "/one"},
      {"a=1; Max-Age=60", "/", true, kNow + 60, "kick.example", true, "/"},
      {"a=1; Max-Age=60; Expires=Thu, 01-Jan-70 00:00:01 GMT", "/", true, kNow + 60, "kick.example",
       true, "/"},
      {"a=1; Max-Age=99999999999999999999999", "/", true, cap, "kick.example", true, "/"},
      {"a=1; Expires=Fri, 01 Jan 9999 00:00:00 GMT", "/", true, cap, "kick.example", true, "/"},
      {"a=; expires=Thu, 01-Jan-70 00:00:01 GMT", "/", true, 1, "kick.example", true, "/"},
      {"a=1; Max-Age=0", "/", true, 1, "kick.example", true, "/"},
      {"a=1; Max-Age=-5", "/", true, 1, "kick.example", true, "/"},
      {"a=1; Max-Age=soon", "/", true, 0, "kick.example", true, "/"},
      {"a=1; Domain=.Kick.Example", "/", true, 0, "kick.example", false, "/"},
      {"a=1; Domain=other.example", "/", false, 0, "", true, ""},
      {"a=1; Domain=sub.kick.example", "/", false, 0, "", true, ""},
      {"novalue", "/", false, 0, "", true, ""},
      {"=1", "/", false, 0, "", true, ""},
      {"__Secure-a=1", "/", false, 0, "", true, ""},
      {"__Secure-a=1; Secure", "/", true, 0, "kick.example", true, "/"},
      {"__Host-a=1; Secure; Path=/; Domain=kick.example", "/", false, 0, "", true, ""},
      {"__Host-a=1; Secure; Path=/", "/x/y", true, 0, "kick.example", true, "/"},
      {"a=1\t2", "/", false, 0, "", true, ""},
      {"a=1; Path=/x\ty", "/", false, 0, "", true, ""},
  };
  for (const auto& c : cases) {
    auto got = parse_set_cookie(c.header, "kick.example", c.path, kNow);
    ASSERT_EQ(got.has_value(), c.kept) << c.header;
    if (!got) continue;
    EXPECT_EQ(got->expires, c.expires) << c.header;
    EXPECT_EQ(got->domain, c.domain) << c.header;
    EXPECT_EQ(got->host_only, c.host_only) << c.header;
    EXPECT_EQ(got->path, c.cookie_path) << c.header;
  }

  auto full =
      parse_set_cookie("sid=abc; Secure; HttpOnly; SameSite=lax; Partitioned; Max-Age=99999999999",
                       "kick.example", "/", kNow);
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->secure && full->http_only && full->partitioned);
  EXPECT_EQ(full->same_site, "Lax");
  EXPECT_EQ(full->max_age, kMaxCookieLifetime);
  // Name and value together come to 4097 bytes here, which is refused rather than cut short.
  EXPECT_EQ(parse_set_cookie("a=" + std::string(4096, 'x'), "kick.example", "/", kNow),
            std::nullopt);
}

// Pass 0 as expires for a session cookie, or 1 for one that has already expired.
Cookie cookie(std::string name, std::string domain, std::int64_t expires = kNow + 3600) {
  Cookie c;
  c.name = std::move(name);
  c.value = "v";
  c.domain = std::move(domain);
  c.expires = expires;
  return c;
}

std::vector<std::string> names(const std::vector<Cookie>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(c.name);
  return out;
}

TEST(CookieStore, BoundedPerDomainAndInAllOldestFirst) {
  // Two cookies a domain, three in all, and a byte budget too large to matter here.
  CookieStore store({2, 3, 1u << 20});
  EXPECT_TRUE(store.put(cookie("a", "one.example"), kNow).empty());
  store.put(cookie("b", "one.example"), kNow);
  EXPECT_EQ(names(store.put(cookie("c", "one.example"), kNow)), std::vector<std::string>{"a"});
  store.put(cookie("d", "two.example"), kNow);
  // two.example holds only two, but the store would hold four, so the oldest of all goes, though
  // it belongs to the other domain.
  EXPECT_EQ(names(store.put(cookie("e", "two.example"), kNow)), std::vector<std::string>{"b"});
  EXPECT_EQ(names(store.persistent(kNow)), (std::vector<std::string>{"c", "d", "e"}));

  // A replaced cookie keeps its age; one already expired deletes its namesake and stays out.
  auto replaced = store.put(cookie("c", "one.example", kNow + 7200), kNow);
  EXPECT_EQ(names(replaced), std::vector<std::string>{"c"});
  EXPECT_EQ(names(store.persistent(kNow)), (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_EQ(names(store.put(cookie("d", "two.example", 1), kNow)), std::vector<std::string>{"d"});
  EXPECT_FALSE(store.contains(cookie("d", "two.example")));
  EXPECT_EQ(store.size(), 2u);

  // Session cookies count but are not written.
  store.put(cookie("s", "two.example", 0), kNow);
  // With s the store holds three, two of them for two.example, so both limits are met and nothing
  // is evicted.
  EXPECT_EQ(names(store.persistent(kNow)), (std::vector<std::string>{"c", "e"}));
}

TEST(CookieStore, ByteBudgetAndExpiredMakeRoomFirst) {
  // Twenty cookies never reach either count limit, so only the byte budget can push one out.
  CookieStore store({100, 100, 5000});  // ten of these cookies
  std::vector<std::string> out;
  for (int i = 0; i < 20; ++i) {
    Cookie c = cookie("c" + std::to_string(i), "kick.example", i == 3 ? kNow + 10 : kNow + 3600);
    c.value = std::string(300, 'x');
    for (auto& gone : store.put(std::move(c), kNow + (i >= 10 ? 20 : 0))) out.push_back(gone.name);
  }
  // c3 expired by the time the store filled, so it went before the older c0.
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], "c3");
  EXPECT_EQ(out[1], "c0");
  // Sixteen values of 300 bytes would fit in 5000, so a limit of ten means a cookie is charged for
  // more than its value.
  EXPECT_LE(store.size(), 10u);
  EXPECT_EQ(store.persistent(kNow + 20).back().name, "c19");
}

}  // namespace
}  // namespace lumora::fetch
