/*
 * Collects response header lines into a block, one call per line, and checks strings for
 * well-formed UTF-8. A status line wipes what earlier lines left, so after a redirect chain the
 * accessors describe the latest block alone. Names and values are copied, and the block keeps no
 * view into the lines it was fed.
 */
#include "shell/fetch/response_head.hpp"

#include <cstdint>

#include "shell/core/ascii.hpp"

namespace lumora::fetch {

bool HeaderBlock::feed(std::string_view raw) {
  std::string_view line = trim(raw);
  if (raw.starts_with("HTTP/")) {
    *this = HeaderBlock{};
    // "HTTP/1.1 302 Found", "HTTP/2 200": three digits after the first space.
    auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      int status = 0;
      std::string_view code = line.substr(sp + 1, 3);
      for (char c : code) {
        if (c < '0' || c > '9') {
          status = 0;
          break;
        }
        status = status * 10 + (c - '0');
      }
      // Fewer than three digits give 0: "404" builds 4, 40, 404, while "20" is refused.
      status_ = code.size() == 3 ? status : 0;
    }
    return false;
  }
  if (raw == "\r\n" || raw == "\n") return true;
  // Blanks alone don't end the block; the test above wants a bare line ending.
  if (line.empty()) return false;
  if ((raw.front() == ' ' || raw.front() == '\t') && !headers_.empty()) {
    headers_.back().second += " " + std::string(line);  // obsolete line folding
    return false;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string name = ascii_lower(trim(line.substr(0, colon)));
  if (name == "set-cookie") set_cookie_ = true;
  headers_.emplace_back(std::move(name), std::string(trim(line.substr(colon + 1))));
  return false;
}

std::optional<std::string> HeaderBlock::location() const {
  for (const auto& [name, value] : headers_) {
    if (name == "location" && !value.empty()) return value;
  }
  return std::nullopt;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xe  ? 3
                    : (c >> 3) == 0x1e ? 4
                                       : 0;
    if (n == 0 || i + n > s.size()) return false;
    // Keeps the lead byte's payload bits: for n = 2 the mask is 0x7f >> 2 = 0x1f.
    std::uint32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Overlong forms and surrogates are refused: C0 80 decodes to 0, which fits in one byte.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) ||
        (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff)) {
      return false;
    }
    i += n;
  }
  return true;
}

}  // namespace lumora::fetch
