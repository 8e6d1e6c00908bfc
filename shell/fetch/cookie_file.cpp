/*
 * Converts cookies between the Cookie struct, tab-separated Netscape lines and the JSON text of
 * the cookie file. A JSON record carries a Set-Cookie style string beside separate path, domain
 * and expiry fields; on reading, name, value and flags come from the string, the rest from the
 * fields. One malformed record voids the whole file, whereas an expired one is merely dropped. The
 * RFC 3339 pair at the end serves the expiry field in both directions.
 */
#include "shell/fetch/cookie_file.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "shell/core/ascii.hpp"
#include "shell/platform/utc_time.hpp"

namespace lumora::fetch {

namespace {

using Json = nlohmann::json;

// Empty parts are kept and the result has at least one part, so callers may use the first
// unchecked. The parts are views into `s`, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto at = s.find(sep, start);
    parts.push_back(
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Text that would break a Netscape line (or a cookie) is refused.
bool clean(std::string_view s) {
  return std::none_of(s.begin(), s.end(),
                      [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == '\0'; });
}

// Written with fixed English names: strftime's would follow the user's locale.
std::string http_date(std::int64_t t) {
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto f = platform::utc_fields(t).value_or(platform::UtcFields{});
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[f.weekday], f.day,
                kMonths[f.month - 1], f.year, f.hour, f.minute, f.second);
  return buf;
}

std::string raw_cookie(const Cookie& c) {
  std::string raw = c.name + "=" + c.value;
  if (c.http_only) raw += "; HttpOnly";
  if (!c.same_site.empty()) raw += "; SameSite=" + c.same_site;
  if (c.partitioned) raw += "; Partitioned";
  if (c.secure) raw += "; Secure";
  raw += "; Path=" + c.path;
  if (!c.host_only) raw += "; Domain=" + c.domain;
  if (c.max_age) raw += "; Max-Age=" + std::to_string(*c.max_age);
  // from_record ignores Path, Domain and Expires in this string and reads them from the record's
  // own fields; Max-Age, SameSite and the flags are stored nowhere else.
  raw += "; Expires=" + http_date(c.expires);
  return raw;
}

std::optional<Cookie> from_record(const Json& r) {
  if (!r.is_object()) return std::nullopt;
  auto raw = r.find("raw_cookie");
  auto path = r.find("path");
  auto domain = r.find("domain");
  auto expires = r.find("expires");
  // These type and size tests must precede the reads below, since get<std::string>() throws on
  // another JSON type. The second path element only has to exist.
  if (raw == r.end() || !raw->is_string() || path == r.end() || !path->is_array() ||
      path->size() != 2 || !(*path)[0].is_string() || domain == r.end() || expires == r.end()) {
    return std::nullopt;
  }
  Cookie c;
  std::string text = raw->get<std::string>();
  auto attrs = split(text, ';');
  auto pair = trim(attrs[0]);
  // The first "=" divides the pair, so "a=b=c" is name "a" with value "b=c".
  auto eq = pair.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  c.name = std::string(trim(pair.substr(0, eq)));
  c.value = std::string(trim(pair.substr(eq + 1)));
  for (std::size_t i = 1; i < attrs.size(); ++i) {
    auto a = trim(attrs[i]);
    auto aeq = a.find('=');
    // Without "=", aeq is npos and substr takes the whole attribute, which is how a bare "Secure"
    // gets its name.
    auto name = trim(a.substr(0, aeq));
    auto value = aeq == std::string_view::npos ? std::string_view() : trim(a.substr(aeq + 1));
    if (iequals(name, "Secure")) c.secure = true;
    if (iequals(name, "HttpOnly")) c.http_only = true;
    if (iequals(name, "Partitioned")) c.partitioned = true;
    if (iequals(name, "SameSite")) {
      // Stores the listed spelling, so "lax" becomes "Lax"; an unknown value leaves same_site as
      // it was.
      for (std::string_view v : {"Strict", "Lax", "None"}) {
        if (iequals(value, v)) c.same_site = std::string(v);
      }
    }
    // Kept as written; the expiry itself comes from "expires".
    if (iequals(name, "Max-Age")) {
      std::int64_t n = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // The number must fill the whole value: "10x", a negative or an overflowing one leaves
      // max_age unset without refusing the record.
      if (ec == std::errc() && end == value.data() + value.size() && n >= 0) c.max_age = n;
    }
  }
  c.path = (*path)[0].get<std::string>();
  if (c.path.empty()) c.path = "/";

  // Only cookies tied to a domain can be given back to the engine.
  if (!domain->is_object() || domain->size() != 1) return std::nullopt;
  // The size test above makes this the sole entry, its key giving the kind and its value the
  // domain, as in {"Suffix": "example.com"}.
  auto [kind, name] = *domain->items().begin();
  if (!name.is_string()) return std::nullopt;
  if (kind == "HostOnly")
    c.host_only = true;
  else if (kind == "Suffix")
    c.host_only = false;
  else
    return std::nullopt;
  c.domain = name.get<std::string>();
  if (c.domain.starts_with(".")) c.domain.erase(0, 1);
  if (c.domain.empty()) return std::nullopt;

  // Session cookies are never written; one that shows up anyway is not kept.
  if (!expires->is_object() || !expires->contains("AtUtc") || !(*expires)["AtUtc"].is_string()) {
    return std::nullopt;
  }
  auto at = parse_rfc3339((*expires)["AtUtc"].get<std::string>());
  if (!at) return std::nullopt;
  c.expires = *at;
  // Checked on the decoded fields, because a JSON escape such as \t only becomes a real tab after
  // parsing.
  if (!clean(c.name) || !clean(c.value) || !clean(c.domain) || !clean(c.path)) return std::nullopt;
  return c;
}

}  // namespace

std::optional<Cookie> parse_netscape_line(std::string_view line) {
  Cookie c;
  // Tested before the plain "#" case, which would otherwise discard HttpOnly cookies as comment
  // lines.
  if (line.starts_with("#HttpOnly_")) {
    c.http_only = true;
    line.remove_prefix(10);
  } else if (line.starts_with("#") || line.empty()) {
    return std::nullopt;
  }
  auto f = split(line, '\t');
  // Six fields mean that the value and its tab are absent; the value then stays empty.
  if (f.size() != 7 && f.size() != 6) return std::nullopt;
  c.domain = std::string(f[0]);
  if (c.domain.starts_with(".")) c.domain.erase(0, 1);
  c.host_only = f[1] != "TRUE";
  c.path = std::string(f[2]);
  c.secure = f[3] == "TRUE";
  try {
    // stoll throws when there is no number or it doesn't fit, and the catch turns that into
    // nullopt.
    c.expires = std::stoll(std::string(f[4]));
  } catch (...) {
    return std::nullopt;
  }
  c.name = std::string(f[5]);
  if (f.size() == 7) c.value = std::string(f[6]);
  return c;
}

// Puts back the prefix and the leading dot that parse_netscape_line strips, the prefix outermost.
// Fields are joined unescaped, so none may contain a tab or line break.
std::string netscape_line(const Cookie& c) {
  return std::string(c.http_only ? "#HttpOnly_" : "") + (c.host_only ? "" : ".") + c.domain + "\t" +
         (c.host_only ? "FALSE" : "TRUE") + "\t" + c.path + "\t" + (c.secure ? "TRUE" : "FALSE") +
         "\t" + std::to_string(c.expires) + "\t" + c.name + "\t" + c.value;
}

std::string cookie_file_text(const std::vector<Cookie>& cookies, std::int64_t now) {
  Json out = Json::array();
  for (const Cookie& c : cookies) {
    // The bound matches parse_cookie_file: with `now` at 100, a cookie expiring at 100 is left out
    // and one at 101 is kept.
    if (c.expires == 0 || c.expires <= now) continue;
    out.push_back(Json{
        {"raw_cookie", raw_cookie(c)},
        {"path", Json::array({c.path, true})},
        {"domain", Json{{c.host_only ? "HostOnly" : "Suffix", c.domain}}},
        {"expires", Json{{"AtUtc", rfc3339(c.expires)}}},
    });
  }
  // By default dump throws on invalid UTF-8; with `replace`, one odd cookie value can't stop the
  // save, though it reads back with replacement characters.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::vector<Cookie>> parse_cookie_file(std::string_view text, std::int64_t now) {
  // With exceptions off, bad JSON, empty text included, comes back as a discarded value.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
  std::vector<Cookie> cookies;
  for (const Json& r : doc) {
    auto c = from_record(r);
    if (!c) return std::nullopt;
    if (c->expires > now) cookies.push_back(std::move(*c));
  }
  return cookies;
}

std::string rfc3339(std::int64_t unix_seconds) {
  auto f = platform::utc_fields(unix_seconds).value_or(platform::UtcFields{});
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  return buf;
}

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  std::string s(text);
  int y, mo, d, h, mi, sec, used = 0;
  // The widths are only maximums, so %n supplies the length check: "2026-5-01T12:00:00" yields six
  // numbers but ends at 18, not 19. Neither %n nor the skipped separator counts towards the six.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%*1[Tt ]%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec,
                  &used) != 6 ||
      used != 19) {
    return std::nullopt;
  }
  std::size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    // The fraction is skipped, not rounded: "12:00:00.9Z" gives the same second as "12:00:00Z".
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  }
  long offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
    int oh = 0, om = 0;
    if (std::sscanf(s.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2) return std::nullopt;
    // The sign covers hours and minutes alike. "+02:00" gives 7200, subtracted at the end, so
    // 12:00+02:00 becomes 10:00 UTC.
    offset = (s[i] == '-' ? -1 : 1) * (oh * 3600L + om * 60L);
    i += 6;
  } else {
    return std::nullopt;
  }
  // Anything left after the zone refuses the text. Second 60, a leap second, is let through here,
  // unlike in parse_cookie_date.
  if (i != s.size() || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) {
    return std::nullopt;
  }
  auto t = platform::unix_seconds(platform::UtcFields{y, mo, d, h, mi, sec});
  if (!t) return std::nullopt;
  return *t - offset;
}

}  // namespace lumora::fetch
