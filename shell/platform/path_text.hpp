#pragma once
// A path as the shell's UTF-8 text, and back: the same on every platform. Never path::string()
// or a path made from a std::string: on Windows both go through the ANSI code page, which
// changes or refuses names such as "João", "Łukasz" or "田中" in a member's user folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace lumora::platform {

inline std::string path_text(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path text_path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace lumora::platform
