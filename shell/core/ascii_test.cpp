#include "shell/core/ascii.hpp"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(Ascii, CaseAndSpaceRulesIgnoreEverythingButAscii) {
  EXPECT_EQ(ascii_lower("Content-TYPE"), "content-type");
  // Bytes above 0x7f (UTF-8 "É", Latin-1 "é") are never folded, whatever the locale.
  EXPECT_EQ(ascii_lower("\xc3\x89\xe9Z"), "\xc3\x89\xe9z");

  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {"HttpOnly", "httponly", true}, {"SECURE", "Secure", true}, {"", "", true},
      {"Secure", "Secur", false},     {"\xc9", "\xe9", false},    {"[", "{", false},
  };
  for (const auto& c : cases) EXPECT_EQ(iequals(c.a, c.b), c.equal) << c.a << " / " << c.b;

  EXPECT_TRUE(istarts_with("HTTPS://x", "https://"));
  EXPECT_FALSE(istarts_with("http", "https://"));

  EXPECT_EQ(trim(" \t\r\n\fa b\r\n"), "a b");
  EXPECT_EQ(trim("\xc2\xa0x"), "\xc2\xa0x");  // a no-break space is not ASCII space
  EXPECT_EQ(trim(" \t "), "");
}

}  // namespace
}  // namespace lumora
