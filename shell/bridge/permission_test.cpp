/*
 * Checks the permission rule and the origin parser with tables of inputs, one row per case, and
 * prints the failing row's input.
 */
#include "shell/bridge/permission.hpp"

#include <gtest/gtest.h>

#include "shell/host/app_uri_testing.hpp"

namespace lumora::bridge {
namespace {

TEST(Permission, OnlyTheMainWindowsTopFrameOnTheAppOrigin) {
  struct Case {
    const char* label;
    const char* uri;
    bool top_frame;
    bool allowed;
  };
  // The allowed rows show that path, query, a missing final slash and letter case do not matter.
  // Among the refused ones, a longer host, a port or userinfo next to "app" makes it another
  // origin.
  const Case cases[] = {
      {"main", "lumora://app/", true, true},
      {"main", "lumora://app/index.html?x=1#y", true, true},
      {"main", "lumora://app", true, true},
      {"main", "LUMORA://APP/", true, true},
      {"main", "lumora://app/", false, false},       // a frame
      {"kick-oauth", "lumora://app/", true, false},  // another window
      {"Main", "lumora://app/", true, false},
      {"", "lumora://app/", true, false},
      {"main", "https://localhost:47802/", true, false},  // navigated to a remote page
      {"main", "https://app/", true, false},
      {"main", "lumora://app.evil/", true, false},
      {"main", "lumora://app:80/", true, false},
      {"main", "lumora://evil@app/", true, false},
      {"main", "lumora://app@evil/", true, false},
      {"main", "about:blank", true, false},
      {"main", "data:text/html,lumora://app/", true, false},
      {"main", "", true, false},
  };
  for (const Case& c : cases) {
    auto result = check_permission({c.label, host::testing::on_app_origin(c.uri), c.top_frame});
    EXPECT_EQ(result.ok(), c.allowed) << c.label << " " << c.uri << " " << c.top_frame;
    if (!c.allowed) {
      EXPECT_NE(result.error().find("not allowed"), std::string::npos);
    }
  }
}

TEST(Permission, OriginOfUri) {
  struct Case {
    const char* uri;
    const char* origin;
  };
  // The host may end at a "?" with no slash before it. The empty results come from a missing
  // "://", a missing scheme, an empty authority and a space in the scheme.
  const Case cases[] = {
      {"lumora://app/x", "lumora://app"},
      {"https://Example.com:8443/a?b#c", "https://example.com:8443"},
      {"https://example.com?q", "https://example.com"},
      {"about:blank", ""},
      {"://host/", ""},
      {"https:///path", ""},
      {"ht tp://host/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(origin_of(c.uri), c.origin) << c.uri;
}

}  // namespace
}  // namespace lumora::bridge
