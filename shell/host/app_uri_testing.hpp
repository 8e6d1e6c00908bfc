#pragma once
// Tests write their tables of URIs on the origin lumora://app; this gives the same URI on this
// build's app-local origin, so one table holds on both backends ("lumora://app.evil/" becomes
// "http://lumora.localhost.evil/" on WebView2). The case of the origin is kept as written.
#include <cctype>
#include <string>
#include <string_view>

#include "shell/host/app_uri.hpp"

namespace lumora::host::testing {

inline std::string on_app_origin(std::string_view uri) {
  constexpr std::string_view written = "lumora://app";
  if (uri.size() < written.size()) return std::string(uri);
  bool upper = true, match = true;
  for (std::size_t i = 0; i < written.size(); ++i) {
    char c = uri[i];
    match = match && std::tolower(static_cast<unsigned char>(c)) == written[i];
    upper = upper && !std::islower(static_cast<unsigned char>(c));
  }
  if (!match) return std::string(uri);
  std::string origin = app_origin();
  if (upper) {
    for (char& c : origin) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return origin + std::string(uri.substr(written.size()));
}

}  // namespace lumora::host::testing
