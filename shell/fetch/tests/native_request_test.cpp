/*
 * Checks how prepare_request turns the JSON argument of a request into transfer settings, or into
 * one exact error message. The helper supplies a request that would pass, and a case overrides a
 * single part of it, so the message can be traced to that part. The app origin and the allowed
 * host are passed in next to the JSON, which is why a page cannot choose them.
 */
#include "shell/fetch/native_request.hpp"

#include <gtest/gtest.h>

namespace lumora::fetch {
namespace {

using Json = nlohmann::json;

// Starts from a valid GET without headers or body and lays extra over it. The merge is shallow: a
// key such as headers or proxy replaces the old value as a whole.
Json request(std::string url, Json extra = Json::object()) {
  Json r = {{"method", "GET"}, {"url", url}, {"headers", Json::array()}, {"data", nullptr}};
  r.update(extra);
  return r;
}

TEST(NativeRequest, FailuresCarryTheirMessages) {
  struct Case {
    Json args;
    std::string message;
  };
  const Case cases[] = {
      {request("https://evil.test/"),
       "url not allowed on the configured scope: https://evil.test/"},
      {request("http://kick.example/"),
       "url not allowed on the configured scope: http://kick.example/"},
      {request("file:///etc/passwd"), "scheme file not supported"},
      {request("javascript:alert(1)"), "scheme javascript not supported"},
      {request("data:nocomma"), "failed to process data url"},
      {request("data:;base64,%%%"), "failed to decode data url into bytes"},
      {request("https://kick.example/", {{"method", "G ET"}}), "invalid HTTP method"},
      {request("https://kick.example/", {{"headers", Json::array({Json::array({"a b", "c"})})}}),
       "invalid HTTP header name"},
      {request("https://kick.example/", {{"headers", Json::array({Json::array({"a", "c\n"})})}}),
       "failed to parse header value"},
      {request("https://kick.example/",
               {{"danger", {{"acceptInvalidCerts", false}, {"acceptInvalidHostnames", false}}}}),
       "dangerous settings used but are not enabled"},
      {request("https://kick.example/", {{"data", {1, 256}}}), "invalid argument: data"},
      {request("https://kick.example/", {{"headers", {{"only-name"}}}}),
       "invalid argument: headers"},
      {request("https://kick.example/", {{"maxRedirections", -1}}),
       "invalid argument: maxRedirections"},
      {request("https://kick.example/", {{"proxy", {{"all", 5}}}}), "invalid argument: proxy"},
      {request("https://kick.example/", {{"proxy", {{"https", Json::object()}}}}),
       "invalid argument: proxy"},
      // Missing keys of a const record: once read through operator[], undefined behaviour.
      {request("https://kick.example/",
               {{"proxy", {{"all", {{"url", "http://p:1"}, {"basicAuth", Json::object()}}}}}}),
       "invalid argument: proxy.basicAuth"},
      {request("https://kick.example/",
               {{"proxy", {{"all", {{"url", "http://p:1"}, {"basicAuth", {{"username", "u"}}}}}}}}),
       "invalid argument: proxy.basicAuth"},
      {request("https://kick.example/",
               {{"proxy", {{"all", {{"url", "http://p:1"}, {"basicAuth", "u:p"}}}}}}),
       "invalid argument: proxy.basicAuth"},
      {Json{{"method", "GET"}}, "invalid argument: url"},
      {Json{{"url", "https://kick.example/"}}, "invalid argument: method"},
      {Json::array(), "invalid argument: request"},
  };
  for (const auto& c : cases) {
    auto r = prepare_request(c.args, "lumora://app", "kick.example");
    // ASSERT leaves the test here, so error() is not read from a result that succeeded.
    ASSERT_FALSE(r.ok()) << c.args.dump();
    EXPECT_EQ(r.error(), c.message) << c.args.dump();
  }
}

TEST(NativeRequest, PreparedSettings) {
  // Both proxy entries match an https URL; the expectations below show that the specific https
  // entry wins over all. It also uses the object form with credentials, where all is a bare
  // string.
  auto r = prepare_request(
      request("https://api.kick.example/x",
              {{"method", "POST"},
               {"headers", Json::array({Json::array({"Origin", "https://evil.test"}),
                                        Json::array({"x-a", "1"})})},
               {"maxRedirections", 0},
               {"connectTimeout", 2500},
               {"proxy",
                {{"all", "http://all.proxy:1"},
                 {"https",
                  {{"url", "http://p:3128"},
                   {"basicAuth", {{"username", "u"}, {"password", "p"}}},
                   {"noProxy", "internal"}}}}}}),
      "lumora://app", "kick.example");
  ASSERT_TRUE(r.ok()) << r.error();
  // Zero must survive as a real limit and not be mistaken for an absent key, which yields 10 as
  // the data URL request below shows.
  EXPECT_EQ(r->max_redirections, 0);
  EXPECT_EQ(r->connect_timeout_ms, 2500);
  ASSERT_TRUE(r->proxy);
  EXPECT_EQ(r->proxy->url, "http://p:3128");
  EXPECT_EQ(r->proxy->username, "u");
  EXPECT_EQ(r->proxy->no_proxy, "internal");
  EXPECT_FALSE(r->body);
  // The page's Origin is gone and the app's stands at the end. POST with null data has no body,
  // hence content-length 0.
  HeaderList want = {{"x-a", "1"},
                     {"content-length", "0"},
                     {"user-agent", std::string(kUserAgent)},
                     {"accept", "*/*"},
                     {"origin", "lumora://app"}};
  EXPECT_EQ(r->headers, want);

  // A data URL has no host to match, yet it is accepted and lands in data_url. The numbers 104 and
  // 105 arrive as the two body bytes.
  auto d = prepare_request(request("data:text/plain,hi", {{"data", {104, 105}}}), "lumora://app",
                           "kick.example");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->max_redirections, 10);
  ASSERT_TRUE(d->data_url);
  EXPECT_EQ(d->body, (std::vector<std::uint8_t>{104, 105}));
}

}  // namespace
}  // namespace lumora::fetch
