/*
 * Pins down when a playback token is accepted and which option texts parse. Times are passed in as
 * plain numbers, so expiry and bandwidth swings are tested without waiting.
 */
#include <gtest/gtest.h>

#include "../kick_options.hpp"
#include "../kick_tokens.hpp"
#include "../secrets.hpp"

using namespace lumora::devserver;

TEST(KickTokens, ValidUntilExpiryForTheirChannelAndScopeOnly) {
  ASSERT_TRUE(secrets_init());
  const PlaybackTokens tokens(std::string(32, 'k'));
  const std::string t = tokens.mint("anaplays", "master", 1000);
  // The expiry is exclusive: minted for 1000, the token passes at 999 and is already expired at
  // 1000.
  EXPECT_EQ(tokens.check(t, "anaplays", "master", 999), TokenCheck::kValid);
  EXPECT_EQ(tokens.check(t, "anaplays", "master", 1000), TokenCheck::kExpired);
  EXPECT_EQ(tokens.check(t, "brunolive", "master", 999), TokenCheck::kForged);
  EXPECT_EQ(tokens.check(t, "anaplays", "variant", 999), TokenCheck::kForged);
  // Everything matches except the key, so acceptance must depend on the key too.
  EXPECT_EQ(PlaybackTokens(std::string(32, 'x')).check(t, "anaplays", "master", 999),
            TokenCheck::kForged);
  // Malformed text gets the same verdict as a wrong key, including a real token short of its last
  // two characters.
  for (const std::string& bad :
       {std::string(), std::string("abc"), std::string("a.b.c"), t.substr(0, t.size() - 2)})
    EXPECT_EQ(tokens.check(bad, "anaplays", "master", 999), TokenCheck::kForged) << bad;
}

TEST(KickOptions, ShapesBandwidthAndLifetimes) {
  auto shapes = parse_shapes("anaplays=event-ended,brunolive=offline+no-codecs");
  ASSERT_TRUE(shapes.ok());
  KickOptions o;
  o.shapes = *shapes;
  EXPECT_TRUE(o.has("anaplays", StreamShape::kEventEnded));
  EXPECT_TRUE(o.has("brunolive", StreamShape::kNoCodecs));
  EXPECT_FALSE(o.has("brunolive", StreamShape::kEventEnded));
  // In order: no '=', no channel, an unknown shape, and nothing after the '+'.
  for (const char* bad : {"anaplays", "=offline", "a=sideways", "a=offline+"})
    EXPECT_FALSE(parse_shapes(bad).ok()) << bad;

  auto swing = parse_bandwidth("400:4000:30");
  ASSERT_TRUE(swing.ok());
  // The rate switches every 30: low at 0, high at 31, low again at 61.
  EXPECT_EQ(swing->kbps_at(0), 400);
  EXPECT_EQ(swing->kbps_at(31), 4000);
  EXPECT_EQ(swing->kbps_at(61), 400);
  EXPECT_EQ(parse_bandwidth("500")->kbps_at(1e6), 500);
  for (const char* bad : {"", "0", "1:2", "1:0:3", "a:b:c", "-5"})
    EXPECT_FALSE(parse_bandwidth(bad).ok()) << bad;

  // Zero is a valid result, so success must be read from ok(), not from the number.
  EXPECT_EQ(*parse_lifetime("0", "--token-lifetime"), 0);
  EXPECT_EQ(*parse_lifetime("30", "--token-lifetime"), 30);
  EXPECT_FALSE(parse_lifetime("1.5", "--token-lifetime").ok());
  EXPECT_FALSE(parse_lifetime("86401", "--token-lifetime").ok());
}
