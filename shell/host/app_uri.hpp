#pragma once
// The app-local origin and the one test for "this URI is a page of it", used by both web-view
// backends and by the bridge's permission check.
#include <string>
#include <string_view>

namespace lumora::host {

struct AppOrigin {
  const char* scheme;
  const char* host;
};

// Each backend's app-local origin. Page storage (a member's stored session and language) is
// kept per origin, so a backend's origin never changes from one release to the next.
// WebKitGTK: a custom scheme, registered secure and CORS-enabled.
inline constexpr AppOrigin kWebKitAppOrigin{"lumora", "app"};
// WebView2: plain http on a reserved local name, answered by the web-resource filter before
// any request could leave the machine. A registered custom scheme would refuse the page's own
// module scripts and chunks, which carry an Origin that must be listed in its AllowedOrigins.
inline constexpr AppOrigin kWebView2AppOrigin{"http", "lumora.localhost"};

#ifdef _WIN32
inline constexpr AppOrigin kThisAppOrigin = kWebView2AppOrigin;
#else
inline constexpr AppOrigin kThisAppOrigin = kWebKitAppOrigin;
#endif

// This build's app-local origin: pages are served as <scheme>://<host>/<path>.
inline constexpr const char* kAppScheme = kThisAppOrigin.scheme;
inline constexpr const char* kAppHost = kThisAppOrigin.host;

// "<scheme>://<host>", as a page's Origin header and location.origin read.
std::string app_origin(AppOrigin origin = kThisAppOrigin);

// The origin followed by its end, a path, a query or a fragment; scheme and host in any case
// (engines hand them over lower-cased, a page may write them otherwise). A port, user
// information or a longer host name is another origin.
bool is_app_uri(std::string_view uri, AppOrigin origin = kThisAppOrigin);

// The path of an app-local URI ("/index.html"; "" for the bare origin), without its query and
// fragment; empty for every other URI, so test with is_app_uri first.
std::string app_path(std::string_view uri, AppOrigin origin = kThisAppOrigin);

// What a window's web view loads for WindowOptions::url: absolute http(s) URLs and
// "about:blank" as they stand; anything else is a path of the app-local origin.
std::string load_target(std::string_view url, AppOrigin origin = kThisAppOrigin);

}  // namespace lumora::host
