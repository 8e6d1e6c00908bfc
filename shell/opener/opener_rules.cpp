/*
 * Decides whether a URL may leave the program, by refusing control characters first and then
 * matching its scheme.
 */
#include "shell/opener/opener_rules.hpp"

#include <algorithm>
#include <array>

#include "shell/core/ascii.hpp"

namespace lumora::opener {

bool opener_allowed(std::string_view url) {
  // Control characters never reach the desktop's handler.
  if (std::any_of(url.begin(), url.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return false;
  }
  // The slashes belong to the web prefixes, so "https:/x" fails; letter case is ignored.
  constexpr std::array<std::string_view, 4> kPrefixes = {"mailto:", "tel:", "http://", "https://"};
  return std::any_of(kPrefixes.begin(), kPrefixes.end(),
                     [&](std::string_view p) { return istarts_with(url, p); });
}

}  // namespace lumora::opener
