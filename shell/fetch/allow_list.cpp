#include "shell/fetch/allow_list.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "shell/core/ascii.hpp"
#include "shell/fetch/curl_url.hpp"

namespace lumora::fetch {

namespace {

bool is_plain_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// libcurl decodes a percent-encoded host; such a spelling is refused rather than decoded.
bool encoded_host(std::string_view url) {
  auto start = url.find("://");
  if (start == std::string_view::npos) return false;
  std::string_view authority = url.substr(start + 3);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return authority.find('%') != std::string_view::npos;
}

// The authority of an absolute ("https://host/x") or scheme-relative ("//host/x") reference,
// with libcurl's leniency about the number and kind of slashes; empty for a path.
std::string_view authority_of(std::string_view ref) {
  auto slash = [](char c) { return c == '/' || c == '\\'; };
  auto colon = ref.find(':');
  bool scheme =
      colon != std::string_view::npos && colon > 0 &&
      std::all_of(ref.begin(), ref.begin() + colon, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      });
  std::string_view rest = scheme ? ref.substr(colon + 1) : ref;
  if (rest.size() < (scheme ? 1 : 2) || !slash(rest[0]) || (!scheme && !slash(rest[1]))) return {};
  while (!rest.empty() && slash(rest.front())) rest.remove_prefix(1);
  return rest.substr(0, rest.find_first_of("/?#\\"));
}

}  // namespace

std::string host_of_origin(std::string_view origin) {
  CurlUrl u = parse_url(origin);
  if (!u) return {};
  return ascii_lower(url_part(u, UrlPart::Host).value_or(""));
}

bool http_url_allowed(std::string_view url, std::string_view allowed_host) {
  if (allowed_host.empty()) return false;
  if (encoded_host(url)) return false;
  CurlUrl u = parse_url(url);
  if (!u) return false;
  auto scheme = url_part(u, UrlPart::Scheme);
  if (!scheme || ascii_lower(*scheme) != "https") return false;
  auto raw = url_part(u, UrlPart::Host);
  if (!raw || raw->empty()) return false;
  // Only a plain DNS name compares: percent-encoding, brackets (IPv6) or a trailing dot never
  // name the allowed host, whatever a resolver would make of them.
  std::string host = ascii_lower(*raw);
  if (!std::all_of(host.begin(), host.end(), is_plain_host_char)) return false;
  if (host.back() == '.' || host.front() == '.') return false;
  if (host == allowed_host) return true;
  return host.size() > allowed_host.size() + 1 && host.ends_with(allowed_host) &&
         host[host.size() - allowed_host.size() - 1] == '.';
}

std::optional<std::string> redirect_target(std::string_view base, std::string_view location) {
  // A host spelled with percent-encoding is refused here as in a first URL, not decoded.
  if (authority_of(location).find('%') != std::string_view::npos) return std::nullopt;
  CurlUrl u = parse_url(base);
  if (!u) return std::nullopt;
  // The flags libcurl 7.88 itself uses for a followed Location.
  std::string text(location);
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) !=
      CURLUE_OK) {
    return std::nullopt;
  }
  return url_part(u, UrlPart::Url);
}

}  // namespace lumora::fetch
