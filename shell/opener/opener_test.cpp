/*
 * Checks the URL rule and the bridge operation built on it. The first test runs opener_url over a
 * table; the second calls openExternal through a registry whose launcher only appends to a list,
 * so nothing is opened and the list shows exactly what would have been.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/opener/opener_rules.hpp"
#include "shell/opener/service.hpp"

namespace lumora::opener {
namespace {

TEST(Opener, AllowListAndTheUrlHandedOn) {
  struct Case {
    const char* url;
    const char* handed_on;  // nullptr: not allowed
  };
  const Case cases[] = {
      {"https://kick.com/someone", "https://kick.com/someone"},
      {"http://example.test/", "http://example.test/"},
      {"HTTPS://x.test/", "https://x.test/"},
      {"https://x.test", "https://x.test/"},
      {"https://x.test/a%20b?q=1#top", "https://x.test/a%20b?q=1#top"},
      {"mailto:a@b.test", "mailto:a@b.test"},
      {"tel:+5511999999999", "tel:+5511999999999"},
      // What could end the handler's quoted argument is encoded, never passed bare.
      {"https://x.test/a\" --gpu-launcher=calc", "https://x.test/a%22%20--gpu-launcher=calc"},
      {"https://x.test/?q=<b>|{x}^`\\", "https://x.test/?q=%3Cb%3E%7C%7Bx%7D%5E%60%5C"},
      {"mailto:a@b.test?subject=say \"hi\"", "mailto:a@b.test?subject=say%20%22hi%22"},
      {"https://x\" --gpu-launcher=calc", nullptr},
      {"https://x.test\" --gpu-launcher=calc/", nullptr},
      {"http://", nullptr},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"ftp://x.test/", nullptr},
      {"https:/x", nullptr},
      {"https://x.test/\nrm", nullptr},
      {"", nullptr},
      {"lumora://app/", nullptr},
  };
  for (const auto& c : cases) {
    auto url = opener_url(c.url);
    if (!c.handed_on)
      EXPECT_EQ(url, std::nullopt) << c.url;
    else
      EXPECT_EQ(url, std::optional<std::string>(c.handed_on)) << c.url;
  }
}

// Writes the outcome through a borrowed pointer, so the string must outlive the reply.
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
  // Returning a local string works because the handler answers before it returns.
  auto call = [&](bridge::Json args) {
    std::string out;
    bridge::CallContext ctx;
    (*registry.find("openExternal"))(args, ctx, bridge::Reply(std::make_shared<Capture>(&out)));
    return out;
  };
  EXPECT_EQ(call({{"url", "https://kick.com/a"}}), "ok");
  EXPECT_EQ(call({{"url", "https://kick.com/b\" --x"}}), "ok");
  EXPECT_EQ(call({{"url", "file:///etc/passwd"}}), "Not allowed to open url file:///etc/passwd");
  // A value of the wrong type and a missing key give the same message.
  EXPECT_EQ(call({{"url", 5}}), "invalid argument: url");
  EXPECT_EQ(call(bridge::Json::object()), "invalid argument: url");
  // Comparing the whole list also proves that the three refused calls launched nothing.
  EXPECT_EQ(launched,
            (std::vector<std::string>{"https://kick.com/a", "https://kick.com/b%22%20--x"}));
}

}  // namespace
}  // namespace lumora::opener
