/*
 * Decides which headers leave with a request. page_headers checks the page's pairs, lower-cases
 * the names and filters them; outgoing_headers then adds the shell's own. The order matters: the
 * filter has already removed content-length, accept-encoding and origin, so the added ones cannot
 * be duplicates, and lower-cased names let the lookups compare exactly.
 */
#include "shell/fetch/header_rules.hpp"

#include <algorithm>
#include <array>

#include "shell/core/ascii.hpp"

namespace lumora::fetch {

namespace {

// RFC 9110 token characters.
bool tchar(unsigned char c) {
  // The unsigned char parameter matters: std::isalnum is undefined for the negative values a plain
  // char can hold.
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool has(const HeaderList& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](auto& h) { return h.first == name; });
}

// Entries must be lower case to match the names looked up. The size has to follow the list: one
// too large would leave empty entries.
constexpr std::array<std::string_view, 19> kDropped = {"accept-charset",
                                                       "accept-encoding",
                                                       "access-control-request-headers",
                                                       "access-control-request-method",
                                                       "connection",
                                                       "content-length",
                                                       "cookie",
                                                       "date",
                                                       "dnt",
                                                       "expect",
                                                       "host",
                                                       "origin",
                                                       "referer",
                                                       "set-cookie",
                                                       "te",
                                                       "trailer",
                                                       "transfer-encoding",
                                                       "upgrade",
                                                       "via"};

}  // namespace

bool valid_method(std::string_view method) {
  return !method.empty() && std::all_of(method.begin(), method.end(), [](char c) {
    return tchar(static_cast<unsigned char>(c));
  });
}

bool valid_header_name(std::string_view name) { return valid_method(name); }

bool valid_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    // CR, LF and NUL fail, so a value cannot start a header line of its own. Bytes from 0x80 up
    // pass, and so does an empty value.
    return c == '\t' || (c >= 0x20 && c != 0x7f);
  });
}

bool dropped_header(std::string_view lower_name) {
  if (lower_name.starts_with("proxy-") || lower_name.starts_with("sec-")) return true;
  return std::find(kDropped.begin(), kDropped.end(), lower_name) != kDropped.end();
}

Result<HeaderList> page_headers(const HeaderList& given) {
  HeaderList out;
  for (const auto& [name, value] : given) {
    // Both checks come before the filter, so a bad value fails the request even under a name that
    // would be dropped.
    if (!valid_header_name(name)) return fail("invalid HTTP header name");
    if (!valid_header_value(value)) return fail("failed to parse header value");
    std::string n = ascii_lower(name);
    if (!dropped_header(n)) out.emplace_back(std::move(n), value);
  }
  return out;
}

HeaderList outgoing_headers(HeaderList headers, std::string_view method, bool has_body,
                            std::string_view origin) {
  // A body that is present but empty does not count as missing here.
  if ((method == "POST" || method == "PUT") && !has_body)
    headers.emplace_back("content-length", "0");
  // Ranges count bytes of the encoded content, so asking for identity keeps the offsets those of
  // the plain resource.
  if (has(headers, "range")) headers.emplace_back("accept-encoding", "identity");
  if (!has(headers, "user-agent")) headers.emplace_back("user-agent", std::string(kUserAgent));
  if (!has(headers, "accept")) headers.emplace_back("accept", "*/*");
  headers.emplace_back("origin", std::string(origin));
  return headers;
}

}  // namespace lumora::fetch
