#include "shell/opener/opener_rules.hpp"

#include <algorithm>
#include <array>

#include "shell/core/ascii.hpp"
#include "shell/fetch/curl_url.hpp"

namespace lumora::opener {

namespace {

// Characters that end a word or a quoted word on a command line, or that a URL never holds
// bare (RFC 3986); percent signs and bytes above ASCII stay as they are.
std::string encode_unsafe(std::string_view text) {
  constexpr std::string_view kUnsafe = " \"<>\\^`{|}";
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    if (kUnsafe.find(c) == std::string_view::npos) {
      out += c;
      continue;
    }
    auto b = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace

std::optional<std::string> opener_url(std::string_view url) {
  // Control characters never reach the desktop's handler.
  if (std::any_of(url.begin(), url.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return std::nullopt;
  }
  constexpr std::array<std::string_view, 4> kPrefixes = {"mailto:", "tel:", "http://", "https://"};
  if (std::none_of(kPrefixes.begin(), kPrefixes.end(),
                   [&](std::string_view p) { return istarts_with(url, p); })) {
    return std::nullopt;
  }
  std::string text = encode_unsafe(url);
  if (!istarts_with(text, "http")) return text;  // mailto:, tel: have no parts to check

  auto parsed = fetch::parse_url(text);
  if (!parsed) return std::nullopt;
  auto scheme = fetch::url_part(parsed, fetch::UrlPart::Scheme);
  auto host = fetch::url_part(parsed, fetch::UrlPart::Host);
  if (!scheme || (*scheme != "http" && *scheme != "https") || !host || host->empty())
    return std::nullopt;
  auto whole = fetch::url_part(parsed, fetch::UrlPart::Url);
  if (!whole) return std::nullopt;
  return encode_unsafe(*whole);
}

}  // namespace lumora::opener
