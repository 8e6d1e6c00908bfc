#pragma once
// One Set-Cookie header read as RFC 6265 §5.2–5.3 and browsers read it: the cookie it makes
// for the URL that answered, or nothing when it must be ignored. Pure.
#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/fetch/cookie_file.hpp"

namespace lumora::fetch {

// Browsers keep no cookie longer than 400 days, however far off Expires or Max-Age puts it.
inline constexpr std::int64_t kMaxCookieLifetime = 400LL * 24 * 60 * 60;

// A name and value longer than this together are refused, as browsers refuse them.
inline constexpr std::size_t kMaxCookieNameValue = 4096;

// `host` and `path` are the answering URL's (host lower case). The cookie's `expires` is 0 for
// a session cookie and at or before `now` for one that deletes its namesake.
std::optional<Cookie> parse_set_cookie(std::string_view header, std::string_view host,
                                       std::string_view path, std::int64_t now);

}  // namespace lumora::fetch
