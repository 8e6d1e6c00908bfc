#include "shell/host/app_uri.hpp"

#include <gtest/gtest.h>

namespace lumora::host {
namespace {

TEST(AppUri, TellsTheAppOriginFromLookAlikes) {
  struct Case {
    const char* uri;
    bool app;
    const char* path;
  };
  const Case cases[] = {
      {"lumora://app", true, ""},
      {"lumora://app/", true, "/"},
      {"lumora://app/index.html", true, "/index.html"},
      {"lumora://app/assets/x.js?v=1#top", true, "/assets/x.js"},
      {"lumora://app?q", true, ""},
      {"lumora://app#f", true, ""},
      {"LUMORA://APP/index.html", true, "/index.html"},
      {"lumora://app:80/", false, ""},
      {"lumora://app@evil.example/", false, ""},
      {"lumora://application/", false, ""},
      {"lumora://ap/", false, ""},
      {"lumora://other/", false, ""},
      {"lumora:app/", false, ""},
      {"https://app/", false, ""},
      {"https://evil.example/lumora://app/", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_app_uri(c.uri), c.app) << c.uri;
    EXPECT_EQ(app_path(c.uri), c.path) << c.uri;
  }
}

TEST(AppUri, LoadTargetKeepsWebAddressesAndMakesPathsAppPages) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "lumora://app/index.html"},
      {"/index.html", "lumora://app/index.html"},
      {"", "lumora://app/"},
      {"kick/done?x=1", "lumora://app/kick/done?x=1"},
      {"https://kick.example/oauth", "https://kick.example/oauth"},
      {"HTTP://kick.example/", "HTTP://kick.example/"},
      {"about:blank", "about:blank"},
  };
  for (auto [url, target] : cases) EXPECT_EQ(load_target(url), target) << url;
}

}  // namespace
}  // namespace lumora::host
