/*
 * Tests the allow-list directly, then the openExternal operation through a bridge registry, with a
 * recorder in place of the real launcher so that nothing is opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/opener/opener_rules.hpp"
#include "shell/opener/service.hpp"

namespace lumora::opener {
namespace {

TEST(Opener, AllowList) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // The refused cases include a single slash after the scheme, a newline behind a good prefix, the
  // empty string and the app's own origin.
  const Case cases[] = {
      {"https://kick.com/someone", true},
      {"http://example.test/", true},
      {"HTTPS://x.test/", true},
      {"mailto:a@b.test", true},
      {"tel:+5511999999999", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://x.test/", false},
      {"https:/x", false},
      {"https://x.test/\nrm", false},
      {"", false},
      {"lumora://app/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_allowed(c.url), c.allowed) << c.url;
}

// Turns whichever reply arrives into one string to compare; out must outlive the sink.
struct Capture : bridge::Reply::Sink {
  std::string* out;
  explicit Capture(std::string* o) : out(o) {}
  void value(bridge::Json) override { *out = "ok"; }
  void bytes(bridge::Bytes) override { *out = "bytes"; }
  void failure(std::string m) override { *out = m; }
};

TEST(Opener, OpenExternalHandsOnOnlyAllowedUrls) {
  bridge::Registry registry;
  std::vector<std::string> launched;
  register_operations(registry, [&](const std::string& url) { launched.push_back(url); });
  // Reads out as soon as the handler returns, which works because openExternal replies before
  // returning.
  auto call = [&](bridge::Json args) {
    std::string out;
    bridge::CallContext ctx;
    (*registry.find("openExternal"))(args, ctx, bridge::Reply(std::make_shared<Capture>(&out)));
    return out;
  };
  EXPECT_EQ(call({{"url", "https://kick.com/a"}}), "ok");
  EXPECT_EQ(call({{"url", "file:///etc/passwd"}}), "Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(call({{"url", 5}}), "invalid argument: url");
  EXPECT_EQ(call(bridge::Json::object()), "invalid argument: url");
  // Checked after all four calls, so it also proves that the three refused ones launched nothing.
  EXPECT_EQ(launched, std::vector<std::string>{"https://kick.com/a"});
}

}  // namespace
}  // namespace lumora::opener
