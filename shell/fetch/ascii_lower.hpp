#pragma once
// Lower-casing for protocol text (header names, schemes, hosts): ASCII only, locale-free.
#include <string>
#include <string_view>

namespace lumora::fetch {

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace lumora::fetch
