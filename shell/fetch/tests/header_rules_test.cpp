/*
 * Pins down how header lists written by a page turn into the list a request is sent with.
 * page_headers refuses malformed input, drops forbidden names and lower-cases the rest;
 * outgoing_headers then appends what the request still lacks, while valid_method judges the method
 * on its own. Whole lists are compared, so order counts as much as content.
 */
#include "shell/fetch/header_rules.hpp"

#include <gtest/gtest.h>

namespace lumora::fetch {
namespace {

TEST(HeaderRules, DropsForbiddenHeadersAndKeepsTheRestInOrder) {
  HeaderList given = {
      {"Origin", "https://evil.test"},
      {"cookie", "a=b"},
      {"Referer", "x"},
      {"sec-fetch-mode", "cors"},
      {"Proxy-Authorization", "Basic x"},
      {"X-One", "1"},
      {"User-Agent", "page/1"},
      {"host", "h"},
      {"content-length", "9"},
      {"accept-encoding", "gzip"},
      {"x-two", ""},
      {"Set-Cookie", "c=d"},
      {"te", "trailers"},
      {"via", "v"},
      {"dnt", "1"},
      {"expect", "100-continue"},
  };
  auto out = page_headers(given);
  ASSERT_TRUE(out.ok());
  // Three of the sixteen survive. The mixed-case input shows that names are matched without regard
  // to case, and x-two shows that an empty value is no reason to drop a header.
  HeaderList want = {{"x-one", "1"}, {"user-agent", "page/1"}, {"x-two", ""}};
  EXPECT_EQ(*out, want);
}

TEST(HeaderRules, InvalidNamesAndValuesFail) {
  struct Case {
    HeaderList headers;
    const char* message;
  };
  // The NUL case passes an explicit length of 3, because a plain literal would end at the a and
  // look valid.
  const Case cases[] = {
      {{{"bad name", "v"}}, "invalid HTTP header name"},
      {{{"", "v"}}, "invalid HTTP header name"},
      {{{"x:y", "v"}}, "invalid HTTP header name"},
      {{{"x", "a\r\nInjected: 1"}}, "failed to parse header value"},
      {{{"x", std::string("a\0b", 3)}}, "failed to parse header value"},
      {{{"x", "del\x7f"}}, "failed to parse header value"},
      // A name is judged before the drop list, so a bad value in a dropped header still fails.
      {{{"cookie", "a\nb"}}, "failed to parse header value"},
  };
  for (const auto& c : cases) {
    auto out = page_headers(c.headers);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), c.message);
  }
  // Tab and bytes above 0x7f pass, unlike CR, LF, NUL and DEL above.
  EXPECT_TRUE(page_headers({{"x", "tab\there ünïcode"}}).ok());
}

TEST(HeaderRules, MethodsAreTokens) {
  EXPECT_TRUE(valid_method("GET"));
  EXPECT_TRUE(valid_method("PROPFIND"));
  EXPECT_FALSE(valid_method(""));
  EXPECT_FALSE(valid_method("GE T"));
  EXPECT_FALSE(valid_method("GET\r\n"));
}

TEST(HeaderRules, AddedHeaders) {
  struct Case {
    HeaderList in;
    const char* method;
    bool body;
    HeaderList want;
  };
  const std::string ua(kUserAgent);
  // Additions come after the caller's own headers, with origin last. A POST without a body gets
  // content-length 0, a PUT with one does not. A user-agent or accept already present is kept, and
  // the range case also gains accept-encoding identity.
  const Case cases[] = {
      {{}, "GET", false, {{"user-agent", ua}, {"accept", "*/*"}, {"origin", "lumora://app"}}},
      {{},
       "POST",
       false,
       {{"content-length", "0"},
        {"user-agent", ua},
        {"accept", "*/*"},
        {"origin", "lumora://app"}}},
      {{}, "PUT", true, {{"user-agent", ua}, {"accept", "*/*"}, {"origin", "lumora://app"}}},
      {{{"range", "bytes=0-1"}, {"user-agent", "mine"}, {"accept", "text/html"}},
       "GET",
       false,
       {{"range", "bytes=0-1"},
        {"user-agent", "mine"},
        {"accept", "text/html"},
        {"accept-encoding", "identity"},
        {"origin", "lumora://app"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outgoing_headers(c.in, c.method, c.body, "lumora://app"), c.want) << c.method;
  }
  EXPECT_EQ(ua, "lumora-fetch/" LUMORA_FETCH_VERSION);
}

}  // namespace
}  // namespace lumora::fetch
