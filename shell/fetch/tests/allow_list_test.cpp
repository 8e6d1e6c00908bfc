/*
 * Pins which URLs http_url_allowed accepts for a given host: https only, the host itself or a
 * subdomain of it, on any port. The refused ones mostly place the allowed name where it isn't the
 * host, such as in user info, a query or a longer domain.
 */
#include "shell/fetch/allow_list.hpp"

#include <gtest/gtest.h>

namespace lumora::fetch {
namespace {

struct Case {
  const char* url;
  bool allowed;
};

TEST(AllowList, HostileAndFriendlyUrls) {
  const Case cases[] = {
      {"https://kick.example/api/v2/channels/x", true},
      {"https://kick.example:8443/", true},
      {"https://www.kick.example/", true},
      {"https://a.b.kick.example/x?y=1", true},
      {"https://KICK.example/", true},  // the same host, however it is spelled
      {"http://kick.example/", false},
      {"ftp://kick.example/", false},
      {"wss://kick.example/", false},
      {"https://kick.example@evil.test/", false},
      {"https://evil.test#@kick.example/", false},
      {"https://evil.test?x=@kick.example/", false},
      {"https://evilkick.example/", false},
      {"https://kick.example.evil.test/", false},
      {"https://kick.example./", false},
      {"https://k%69ck.example/", false},
      {"https://.kick.example/", false},
      {"https://127.0.0.1/", false},
      {"https://[::1]/", false},
      {"https://2130706433/", false},
      {"https://example/", false},
      {"kick.example", false},
      {"https:kick.example", false},
      {"https://kick.example\\@evil.test/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(http_url_allowed(c.url, "kick.example"), c.allowed) << c.url;
  }
}

TEST(AllowList, DevelopmentHostIsLocalhostOnly) {
  EXPECT_EQ(host_of_origin("https://localhost:47802"), "localhost");
  EXPECT_TRUE(http_url_allowed("https://localhost:47802/api/v2/channels/a", "localhost"));
  // Hosts are compared by name, so the loopback address doesn't count as localhost.
  EXPECT_FALSE(http_url_allowed("https://127.0.0.1:47801/api/me", "localhost"));
  EXPECT_FALSE(http_url_allowed("https://localhost.evil.test/", "localhost"));
  EXPECT_FALSE(http_url_allowed("https://kick.example/", ""));
}

}  // namespace
}  // namespace lumora::fetch
