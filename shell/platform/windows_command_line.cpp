#include "shell/platform/windows_command_line.hpp"

namespace lumora::platform {

std::string quote_windows_argument_always(std::string_view arg) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes mean something only before a double quote: doubled there, quote escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');  // before the closing quote
  out += '"';
  return out;
}

std::string quote_windows_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(arg);
  }
  return quote_windows_argument_always(arg);
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
  // The program name ends at the first double quote, with no escapes: it can't hold one.
  std::string line = "\"" + std::string(program) + "\"";
  for (const auto& a : args) {
    line += ' ';
    line += quote_windows_argument(a);
  }
  return line;
}

}  // namespace lumora::platform
