#pragma once
// The ".cookies" file: one JSON array of cookie records, converted to and from the Netscape
// lines through which libcurl's cookie engine imports and exports. Pure functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::fetch {

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;     // without a leading dot
  bool host_only = true;  // false: the domain and its subdomains
  std::string path = "/";
  bool secure = false;
  bool http_only = false;
  std::int64_t expires = 0;  // Unix seconds; 0 = a session cookie
  std::string same_site;     // "Strict", "Lax", "None", or empty when not given
  bool partitioned = false;
  std::optional<std::int64_t> max_age;  // seconds, when the cookie came with Max-Age
};

std::optional<Cookie> parse_netscape_line(std::string_view line);
std::string netscape_line(const Cookie& c);

// The file text: session cookies and cookies expired at `now` are left out.
std::string cookie_file_text(const std::vector<Cookie>& cookies, std::int64_t now);

// nullopt when the text is not a JSON array of cookie records; expired cookies are dropped.
std::optional<std::vector<Cookie>> parse_cookie_file(std::string_view text, std::int64_t now);

// RFC 3339 in UTC ("2026-05-01T12:00:00Z"), and its parser (any offset, optional fraction).
std::string rfc3339(std::int64_t unix_seconds);
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

}  // namespace lumora::fetch
