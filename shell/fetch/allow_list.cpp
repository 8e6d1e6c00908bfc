#include "shell/fetch/allow_list.hpp"

#include <algorithm>

#include "shell/fetch/ascii_lower.hpp"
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

}  // namespace

std::string host_of_origin(std::string_view origin) {
  CurlUrl u = parse_url(origin);
  if (!u) return {};
  return ascii_lower(url_part(u, CURLUPART_HOST).value_or(""));
}

bool http_url_allowed(std::string_view url, std::string_view allowed_host) {
  if (allowed_host.empty()) return false;
  if (encoded_host(url)) return false;
  CurlUrl u = parse_url(url);
  if (!u) return false;
  auto scheme = url_part(u, CURLUPART_SCHEME);
  if (!scheme || ascii_lower(*scheme) != "https") return false;
  auto raw = url_part(u, CURLUPART_HOST);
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

}  // namespace lumora::fetch
