#pragma once
// The native fetch's HTTP allow-list: https URLs whose host is the allowed host or one of its
// subdomains. Decided on the host as libcurl's URL parser sees it, the same parser that later
// connects, so no userinfo, suffix or encoding trick can make the two disagree.
#include <optional>
#include <string>
#include <string_view>

namespace lumora::fetch {

// The host of an origin such as "https://kick.com" ("kick.com"); empty when it has none.
std::string host_of_origin(std::string_view origin);

// allowed_host is lower case, without a trailing dot.
bool http_url_allowed(std::string_view url, std::string_view allowed_host);

// Where a redirect from `base` to `location` leads, resolved the way libcurl resolves it when
// it follows (relative references included); nullopt when libcurl couldn't resolve it, or when
// the Location spells its host with percent-encoding (refused, as in a first URL).
std::optional<std::string> redirect_target(std::string_view base, std::string_view location);

}  // namespace lumora::fetch
