#pragma once
// The app-local origin and the one test for "this URI is a page of it", used by both web-view
// backends and by the bridge's permission check.
#include <string>
#include <string_view>

namespace lumora::host {

// The app-local origin's scheme and host: pages are served as lumora://app/<path>.
inline constexpr const char* kAppScheme = "lumora";
inline constexpr const char* kAppHost = "app";

// "lumora://app" followed by its end, a path, a query or a fragment; scheme and host in any
// case (engines hand them over lower-cased, a page may write them otherwise). A port, user
// information or a longer host name is another origin.
bool is_app_uri(std::string_view uri);

// The path of an app-local URI ("/index.html"; "" for "lumora://app"), without its query and
// fragment; empty for every other URI, so test with is_app_uri first.
std::string app_path(std::string_view uri);

// What a window's web view loads for WindowOptions::url: absolute http(s) URLs and
// "about:blank" as they stand; anything else is a path of the app-local origin.
std::string load_target(std::string_view url);

}  // namespace lumora::host
