/*
 * Runs decode_data_url over a table of good and bad URLs, checking the media type and the decoded
 * bytes, or else the exact failure text. A URL without the scheme or the comma fails differently
 * from one whose base64 can't be decoded.
 */
#include "shell/fetch/data_url.hpp"

#include <gtest/gtest.h>

namespace lumora::fetch {
namespace {

TEST(DataUrl, GoodMalformedAndUndecodable) {
  struct Case {
    const char* url;
    const char* type;   // nullptr: expected to fail
    // A std::string because one expected body holds a NUL: "AP8=" decodes to 00 FF, built with an
    // explicit length of 2.
    std::string bytes;  // or the failure message
  };
  // Base64 may lack padding ("aGk" is "hi"), but a lone "a" carries 6 bits, too few for one byte.
  const Case cases[] = {
      {"data:,Hello%2C%20World", "text/plain;charset=US-ASCII", "Hello, World"},
      {"data:text/html,<b>hi</b>", "text/html", "<b>hi</b>"},
      {"data:application/json;base64,eyJhIjoxfQ==", "application/json", "{\"a\":1}"},
      {"DATA:text/plain;BASE64,aGk", "text/plain", "hi"},
      {"data:;charset=utf-8,x", "text/plain;charset=utf-8", "x"},
      {"data:text/plain;base64,aG k=", "text/plain", "hi"},
      {"data:application/octet-stream;base64,AP8=", "application/octet-stream",
       std::string("\0\xff", 2)},
      {"data:text/plain,", "text/plain", ""},
      {"data:text/plain", nullptr, "failed to process data url"},
      {"datum:,x", nullptr, "failed to process data url"},
      {"data:text/plain;base64,a", nullptr, "failed to decode data url into bytes"},
      {"data:text/plain;base64,!!!!", nullptr, "failed to decode data url into bytes"},
  };
  for (const auto& c : cases) {
    auto d = decode_data_url(c.url);
    if (!c.type) {
      ASSERT_FALSE(d.ok()) << c.url;
      EXPECT_EQ(d.error(), c.bytes) << c.url;
      continue;
    }
    ASSERT_TRUE(d.ok()) << c.url << ": " << d.error();
    EXPECT_EQ(d->media_type, c.type) << c.url;
    EXPECT_EQ(std::string(d->bytes.begin(), d->bytes.end()), c.bytes) << c.url;
  }
}

}  // namespace
}  // namespace lumora::fetch
