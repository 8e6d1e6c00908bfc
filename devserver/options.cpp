/*
 * Turns an argument list into a command, its positional words and its named options, refusing
 * commands and options that the caller's table does not list. Failures come back as a Result
 * carrying a message. The two value checkers turn option text into a bool or a port and begin
 * their message with the caller's label.
 */
#include "options.hpp"

#include <algorithm>
#include <charconv>

namespace lumora::devserver {

std::string CommandLine::option(const std::string& name, const std::string& fallback) const {
  auto it = options.find(name);
  // An option given with an empty value returns that empty value, not the fallback.
  return it == options.end() ? fallback : it->second;
}

Result<CommandLine> parse_command_line(
    const std::vector<std::string>& args,
    const std::map<std::string, std::vector<std::string>>& allowed) {
  if (args.empty()) return fail("no command given");
  CommandLine cl;
  cl.command = args[0];
  auto known = allowed.find(cl.command);
  if (known == allowed.end()) return fail("unknown command: " + cl.command);
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      cl.words.push_back(a);
      continue;
    }
    std::string name = a.substr(2), value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else {
      if (i + 1 >= args.size()) return fail("option --" + name + " needs a value");
      // The next argument is taken whatever it looks like: "--a --b" gives a the value "--b".
      value = args[++i];
    }
    if (std::find(known->second.begin(), known->second.end(), name) == known->second.end())
      return fail("unknown option for " + cl.command + ": --" + name);
    // A repeated option keeps its last value.
    cl.options[name] = value;
  }
  return cl;
}

Result<bool> on_off(const std::string& value, const std::string& what) {
  if (value == "on") return true;
  if (value == "off") return false;
  return fail(what + " must be on or off, got '" + value + "'");
}

Result<int> port_number(const std::string& value, const std::string& what) {
  int port = -1;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
  // from_chars stops at the first character that is not a digit, so the end check is what refuses
  // "80x".
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || port < 0 ||
      port > 65535)
    return fail(what + " must be a port number from 0 to 65535, got '" + value + "'");
  return port;
}

}  // namespace lumora::devserver
