/*
 * Turns one Set-Cookie header into a Cookie for the answering host and path, or into nothing. The
 * name and value are split off and checked first; a loop then gathers the attributes, and only
 * after it are expiry, domain and path settled, because Max-Age must beat Expires whichever came
 * first. The `__Secure-` and `__Host-` rules come last, since they judge the finished cookie.
 */
#include "shell/fetch/set_cookie.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "shell/core/ascii.hpp"
#include "shell/fetch/cookie_date.hpp"

namespace lumora::fetch {

namespace {

// The expiry of a cookie that deletes its namesake (0 would mean a session cookie).
constexpr std::int64_t kLongAgo = 1;

// Control bytes end a cookie, as browsers have it; a tab too, which the jar's line form for
// libcurl's engine cannot carry.
bool has_control(std::string_view s) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
  // control bytes.
  return std::any_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

bool is_ip_literal(std::string_view host) {
  if (host.starts_with("[")) return true;
  return !host.empty() && std::all_of(host.begin(), host.end(),
                                      [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// RFC 6265 §5.1.3.
bool domain_matches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  // The byte before the suffix must be a dot: for "a.kick.example" and "kick.example" that is
  // index 14 - 12 - 1 = 1, a dot, while "xkick.example" has "x" there and fails.
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.' && !is_ip_literal(host);
}

// RFC 6265 §5.1.4: the directory of the request path.
std::string default_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return "/";
  // "/a/b" gives "/a"; "/a" has its only slash at 0 and gives "/".
  auto last = path.rfind('/');
  return last == 0 ? "/" : std::string(path.substr(0, last));
}

// Max-Age: an optional "-" and digits, else the attribute is ignored. Seconds, saturated.
std::optional<std::int64_t> parse_max_age(std::string_view v) {
  if (v.empty()) return std::nullopt;
  bool negative = v.front() == '-';
  std::string_view digits = negative ? v.substr(1) : v;
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // Any negative number means expire now, so its size doesn't matter and can't overflow.
  if (negative) return 0;
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<std::int64_t>::max();
  return n;
}

}  // namespace

std::optional<Cookie> parse_set_cookie(std::string_view header, std::string_view host,
                                       std::string_view path, std::int64_t now) {
  auto semi = header.find(';');
  std::string_view pair = header.substr(0, semi);
  std::string_view rest = semi == std::string_view::npos ? "" : header.substr(semi + 1);
  auto eq = pair.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  Cookie c;
  c.name = std::string(trim(pair.substr(0, eq)));
  c.value = std::string(trim(pair.substr(eq + 1)));
  if (c.name.empty() || c.name.size() + c.value.size() > kMaxCookieNameValue) return std::nullopt;
  if (has_control(c.name) || has_control(c.value)) return std::nullopt;

  std::optional<std::int64_t> expires, max_age;
  std::optional<std::string> domain, given_path;
  // Unknown attributes are skipped. When one is repeated the last usable value wins: a bad Expires
  // or Max-Age, or an empty Domain, leaves the earlier one standing.
  while (!rest.empty()) {
    auto next = rest.find(';');
    std::string_view av = rest.substr(0, next);
    rest = next == std::string_view::npos ? "" : rest.substr(next + 1);
    auto aeq = av.find('=');
    std::string_view name = trim(av.substr(0, aeq));
    std::string_view value = aeq == std::string_view::npos ? "" : trim(av.substr(aeq + 1));
    if (iequals(name, "Expires")) {
      if (auto t = parse_cookie_date(value)) expires = t;
    } else if (iequals(name, "Max-Age")) {
      if (auto s = parse_max_age(value)) max_age = s;
    } else if (iequals(name, "Domain")) {
      if (value.starts_with('.')) value.remove_prefix(1);
      if (!value.empty()) domain = ascii_lower(value);
    } else if (iequals(name, "Path")) {
      // A Path without a leading slash still replaces an earlier Path, with the default.
      given_path = value.starts_with('/') ? std::string(value) : default_path(path);
    } else if (iequals(name, "Secure")) {
      c.secure = true;
    } else if (iequals(name, "HttpOnly")) {
      c.http_only = true;
    } else if (iequals(name, "SameSite")) {
      for (std::string_view v : {"Strict", "Lax", "None"}) {
        if (iequals(value, v)) c.same_site = std::string(v);
      }
    } else if (iequals(name, "Partitioned")) {
      c.partitioned = true;
    }
  }

  // Max-Age wins over Expires; neither may reach past the browsers' cap.
  const std::int64_t latest = now + kMaxCookieLifetime;
  if (max_age) {
    // Capped before it is added to `now`, so a saturated Max-Age can't overflow the sum.
    c.max_age = std::min(*max_age, kMaxCookieLifetime);
    c.expires = *max_age <= 0 ? kLongAgo : now + *c.max_age;
  } else if (expires) {
    // The lower bound keeps a date at or before 1970 from becoming 0, which would turn a deletion
    // into a session cookie.
    c.expires = std::max(std::min(*expires, latest), kLongAgo);
  }

  if (domain) {
    // A foreign Domain refuses the whole cookie; it doesn't fall back to host-only.
    if (!domain_matches(host, *domain)) return std::nullopt;
    c.host_only = false;
    c.domain = *domain;
  } else {
    c.host_only = true;
    c.domain = std::string(host);
  }
  c.path = given_path.value_or(default_path(path));
  if (has_control(c.path)) return std::nullopt;

  // The name prefixes browsers hold to their promise.
  if (c.name.starts_with("__Secure-") && !c.secure) return std::nullopt;
  if (c.name.starts_with("__Host-") && (!c.secure || !c.host_only || c.path != "/"))
    return std::nullopt;
  return c;
}

}  // namespace lumora::fetch
