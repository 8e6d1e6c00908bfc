/*
 * Pins down which URIs count as pages of the app-local origin, for both backends' origins on any
 * platform. Tables of URIs go through check, which holds is_app_uri and app_path to the same rows;
 * separate tests fix the origins' exact text and what load_target makes of a window's address.
 */
#include "shell/host/app_uri.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumora::host {
namespace {

// An expected path of "" fits both a refused URI and a bare origin, so app is what tells them
// apart.
struct Case {
  const char* uri;
  bool app;
  const char* path;
};

void check(AppOrigin origin, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Rows share these two lines, so the streamed URI is what names the failing one; EXPECT lets
    // the remaining rows run.
    EXPECT_EQ(is_app_uri(c.uri, origin), c.app) << c.uri;
    EXPECT_EQ(app_path(c.uri, origin), c.path) << c.uri;
  }
}

TEST(AppUri, TellsTheAppOriginFromLookAlikes) {
  check(kWebKitAppOrigin, {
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
                              {"http://lumora.localhost/", false, ""},
                              {"", false, ""},
                          });
  // Even ":80", the default port of http, is refused: the comparison is textual, and ":" may not
  // follow the origin.
  check(kWebView2AppOrigin,
        {
            {"http://lumora.localhost", true, ""},
            {"http://lumora.localhost/", true, "/"},
            {"http://lumora.localhost/index.html", true, "/index.html"},
            {"http://lumora.localhost/assets/x.js?v=1#top", true, "/assets/x.js"},
            {"HTTP://LUMORA.LOCALHOST/index.html", true, "/index.html"},
            {"http://lumora.localhost:80/", false, ""},
            {"http://lumora.localhost:8080/", false, ""},
            {"https://lumora.localhost/", false, ""},
            {"http://lumora.localhost.evil.example/", false, ""},
            {"http://evil.lumora.localhost/", false, ""},
            {"http://lumora.localhost@evil.example/", false, ""},
            {"http://localhost/", false, ""},
            {"lumora://app/", false, ""},
            {"", false, ""},
        });
}

// Page storage lives under the origin: a changed origin would lose every member's session.
TEST(AppUri, EachBackendKeepsItsOrigin) {
  EXPECT_EQ(app_origin(kWebKitAppOrigin), "lumora://app");
  EXPECT_EQ(app_origin(kWebView2AppOrigin), "http://lumora.localhost");
#ifdef _WIN32
  EXPECT_EQ(app_origin(), "http://lumora.localhost");
#else
  EXPECT_EQ(app_origin(), "lumora://app");
#endif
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
  for (auto [url, target] : cases) {
    EXPECT_EQ(load_target(url, kWebKitAppOrigin), target) << url;
  }
  EXPECT_EQ(load_target("index.html", kWebView2AppOrigin), "http://lumora.localhost/index.html");
  // An absolute http URL on the app origin itself comes back unchanged, so the origin is not
  // prefixed twice.
  EXPECT_EQ(load_target("http://lumora.localhost/x", kWebView2AppOrigin),
            "http://lumora.localhost/x");
}

}  // namespace
}  // namespace lumora::host
