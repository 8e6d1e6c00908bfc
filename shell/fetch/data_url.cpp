/*
 * Turns a data: URL into a media type and bytes without touching the network. decode_data_url
 * splits the text at the first comma, percent-decodes what follows and, if the part before the
 * comma ends in ";base64", passes the result on to the Base64 decoder. Malformed text and bad
 * Base64 give two separate failures, while a stray percent sign or an odd media type is tolerated.
 */
#include "shell/fetch/data_url.hpp"

#include <optional>

#include "shell/core/ascii.hpp"

namespace lumora::fetch {

namespace {

constexpr std::string_view kMalformed = "failed to process data url";
constexpr std::string_view kUndecodable = "failed to decode data url into bytes";

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits stays as it is, as browsers do.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The bound keeps both digits inside the view, so a trailing "%4" is copied as it is. "%2C"
    // gives 2 * 16 + 12 = 44, a comma.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

int b64(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The forgiving Base64 decode of the web platform: whitespace ignored, padding optional.
std::optional<std::vector<std::uint8_t>> forgiving_base64(std::string_view in) {
  std::string s;
  for (char c : in) {
    if (!ascii_space(c)) s.push_back(c);
  }
  // Padding is removed only when it completes a group of four. "SG=" has three characters, keeps
  // its "=" and fails in b64.
  if (s.size() % 4 == 0 && !s.empty() && s.back() == '=') {
    s.pop_back();
    if (!s.empty() && s.back() == '=') s.pop_back();
  }
  // One leftover character carries 6 bits, too few for a byte.
  if (s.size() % 4 == 1) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v = b64(c);
    if (v < 0) return std::nullopt;
    // "SGk" is 18, 6, 36: after two values the top 8 of 12 bits give 72, after the third the next
    // 8 give 105, so "Hi", and 2 spare bits are dropped. Old bits may shift out of acc, since
    // fewer than 8 are still unread.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
    }
  }
  return out;
}

}  // namespace

Result<DataUrl> decode_data_url(std::string_view url) {
  std::string_view rest = trim(url);
  if (rest.size() < 5 || ascii_lower(rest.substr(0, 5)) != "data:")
    return fail(std::string(kMalformed));
  rest.remove_prefix(5);
  auto comma = rest.find(',');
  if (comma == std::string_view::npos) return fail(std::string(kMalformed));
  std::string_view meta = trim(rest.substr(0, comma));
  std::string body = percent_decode(rest.substr(comma + 1));

  bool base64 = false;
  // Only the last parameter counts: "text/plain;base64;charset=x" is not treated as Base64.
  if (auto semi = meta.rfind(';');
      semi != std::string_view::npos && ascii_lower(trim(meta.substr(semi + 1))) == "base64") {
    base64 = true;
    meta = trim(meta.substr(0, semi));
  }
  DataUrl out;
  // A missing or unusable type falls back to the web platform's default.
  std::string type(meta);
  auto slash = type.find('/');
  bool usable = slash != std::string::npos && slash > 0 && slash + 1 < type.size() &&
                type.find_first_of(" \t\"") == std::string::npos;
  // ";charset=utf-8" becomes "text/plain;charset=utf-8", keeping its parameter, while a bare
  // "text" is replaced whole.
  if (type.starts_with(";"))
    type = "text/plain" + type;
  else if (!usable)
    type = "text/plain;charset=US-ASCII";
  out.media_type = type;

  if (base64) {
    auto bytes = forgiving_base64(body);
    if (!bytes) return fail(std::string(kUndecodable));
    out.bytes = std::move(*bytes);
  } else {
    out.bytes.assign(body.begin(), body.end());
  }
  return out;
}

}  // namespace lumora::fetch
