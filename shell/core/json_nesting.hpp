#pragma once
// Nesting depth of JSON text, checked before it is parsed: the JSON library builds and copies
// trees recursively, so a hostile text nested thousands deep would exhaust the stack.
#include <string_view>

namespace lumora {

// False when arrays and objects in `text` nest deeper than `limit`; strings are skipped.
constexpr bool json_nesting_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace lumora
