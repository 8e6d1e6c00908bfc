/*
 * Covers the parsing of a response head and two small checks that go with it. HeaderBlock takes
 * one raw line per feed call, reports when a block ends, and afterwards yields status, headers,
 * the redirect target and whether a cookie was set. is_redirect and valid_utf8 are plain
 * predicates, tested mainly at the edges of their ranges.
 */
#include "shell/fetch/response_head.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumora::fetch {
namespace {

TEST(HeaderBlock, LinesAsLibcurlHandsThemOver) {
  struct Case {
    const char* name;
    std::vector<std::string_view> lines;  // the last one must end the block
    int status;
    HeaderList headers;
    std::optional<std::string> location;
    bool set_cookie;
  };
  // In the folding case the break and the whitespace around it shrink to one space, so a and b
  // give "a b". In the redirect case the empty Location stays in the header list but is passed
  // over as a target, leaving /next. The status 2x0 reads as 0.
  const Case cases[] = {
      {"plain head",
       {"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "\r\n"},
       200,
       {{"content-type", "text/plain"}},
       std::nullopt,
       false},
      {"names lower-cased, values trimmed, duplicates kept in order",
       {"HTTP/2 204 \r\n", "X-Tag:   a  \r\n", "x-tag:b\r\n", "\r\n"},
       204,
       {{"x-tag", "a"}, {"x-tag", "b"}},
       std::nullopt,
       false},
      {"obsolete folding joins the previous value",
       {"HTTP/1.1 200 OK\r\n", "X-Long: a\r\n", " \tb\r\n", "\r\n"},
       200,
       {{"x-long", "a b"}},
       std::nullopt,
       false},
      {"a blank-looking line of spaces does not end the block; a line without colon is skipped",
       {"HTTP/1.1 200 OK\r\n", "   \r\n", "garbage\r\n", "A: 1\r\n", "\n"},
       200,
       {{"a", "1"}},
       std::nullopt,
       false},
      {"an interim answer's headers are gone once the next status line arrives",
       {"HTTP/1.1 100 Continue\r\n", "X-Early: 1\r\n", "\r\n", "HTTP/1.1 201 Created\r\n", "\r\n"},
       201,
       {},
       std::nullopt,
       false},
      {"the first Location that is not empty, as libcurl follows it",
       {"HTTP/1.1 302 Found\r\n", "Location: \r\n", "LOCATION: /next\r\n", "Location: /x\r\n",
        "Set-Cookie: a=1\r\n", "\r\n"},
       302,
       {{"location", ""}, {"location", "/next"}, {"location", "/x"}, {"set-cookie", "a=1"}},
       "/next",
       true},
      {"a status that is not three digits is none",
       {"HTTP/1.1 2x0 Odd\r\n", "\r\n"},
       0,
       {},
       std::nullopt,
       false},
  };
  for (const auto& c : cases) {
    // One block takes the entire sequence. After the 100 it has already reported an end, and the
    // next status line must start it afresh, so feeding goes on after a true result.
    HeaderBlock block;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      bool ended = block.feed(c.lines[i]);
      // Only a bare line ending closes a block (the 100's closes early, as it should).
      bool bare = c.lines[i] == "\r\n" || c.lines[i] == "\n";
      EXPECT_EQ(ended, bare) << c.name << ": line " << i;
    }
    EXPECT_EQ(block.status(), c.status) << c.name;
    EXPECT_EQ(block.headers(), c.headers) << c.name;
    EXPECT_EQ(block.location(), c.location) << c.name;
    EXPECT_EQ(block.has_set_cookie(), c.set_cookie) << c.name;
  }
}

TEST(HeaderBlock, EveryThreeHundredIsARedirectLibcurlFollows) {
  // 300 and 399 are the edges of the range; 304 counts too, although it normally carries no
  // target.
  for (int status : {300, 301, 302, 303, 304, 305, 307, 308, 399}) EXPECT_TRUE(is_redirect(status));
  for (int status : {200, 299, 400, 0}) EXPECT_FALSE(is_redirect(status));
}

TEST(HeaderValues, OnlyWellFormedUtf8IsText) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  // The rejected sequences sit just outside the rules: c0 af spells 0x2f in two bytes, ed a0 80
  // decodes to U+D800, f4 90 80 80 to U+110000, and e2 announces three bytes where two are
  // present.
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"caf\xc3\xa9", true},
      {"\xf0\x9f\x98\x80", true},   // four bytes
      {"caf\xe9", false},           // Latin-1
      {"\xc0\xaf", false},          // overlong "/"
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xe2\x82", false},          // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace lumora::fetch
