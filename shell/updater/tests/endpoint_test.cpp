/*
 * Checks the two steps a configured updater endpoint goes through: check_endpoint accepts or
 * refuses it by its protocol, and fill_endpoint puts the version, system, architecture and bundle
 * kind in place of the placeholders. Both tests walk a table of literal inputs and share no state.
 */
#include "shell/updater/endpoint.hpp"

#include <gtest/gtest.h>

namespace lumora::updater {
namespace {

TEST(Endpoint, OnlyHttpsIsAccepted) {
  const std::string refused =
      "The configured updater endpoint must use a secure protocol like `https`.";
  EXPECT_TRUE(check_endpoint("https://club.example/updates/latest.json").ok());
  EXPECT_TRUE(check_endpoint("HTTPS://club.example/updates/latest.json").ok());
  // "https:/x" is in the list because the scheme name alone is not enough: both slashes must
  // follow it. Every refusal carries the same message, whatever the cause.
  for (const char* e : {"http://club.example/updates/latest.json", "ftp://x/", "", "https:/x",
                        "//club.example/latest.json"}) {
    auto r = check_endpoint(e);
    ASSERT_FALSE(r.ok()) << e;
    EXPECT_EQ(r.error(), refused);
  }
}

TEST(Endpoint, PlaceholdersEncodedFormsFirst) {
  struct Case {
    const char* endpoint;
    const char* version;
    const char* filled;
  };
  // Placeholders work bare or with their braces percent-encoded, and more than once in one
  // address. The version is escaped byte by byte: "0.1.5+2" becomes "0.1.5%2B2", and the two bytes
  // c3 a9 become "%C3%A9".
  const Case cases[] = {
      {"https://c.example/updates/latest.json", "0.1.5", "https://c.example/updates/latest.json"},
      {"https://c.example/{{target}}/{{arch}}/{{current_version}}?k={{bundle_type}}", "0.1.5",
       "https://c.example/windows/x86_64/0.1.5?k=nsis"},
      {"https://c.example/%7B%7Btarget%7D%7D/%7B%7Bcurrent_version%7D%7D", "0.1.5+2",
       "https://c.example/windows/0.1.5%2B2"},
      {"https://c.example/{{current_version}}/{{current_version}}", "1.0.0+b\x7f\xc3\xa9",
       "https://c.example/1.0.0%2Bb%7F%C3%A9/1.0.0%2Bb%7F%C3%A9"},
      {"https://c.example/{{target}}{{target}}", "1.0.0", "https://c.example/windowswindows"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fill_endpoint(c.endpoint, c.version, "windows", "x86_64", "nsis"), c.filled);
}

}  // namespace
}  // namespace lumora::updater
