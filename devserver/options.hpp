#pragma once
// Command line: a subcommand, its positional words and --name value options.
#include <map>
#include <string>
#include <vector>

#include "result.hpp"

namespace lumora::devserver {

struct CommandLine {
  std::string command;
  std::vector<std::string> words;
  std::map<std::string, std::string> options;

  std::string option(const std::string& name, const std::string& fallback = "") const;
};

// `allowed` names the options each command accepts (without the leading dashes).
Result<CommandLine> parse_command_line(
    const std::vector<std::string>& args,
    const std::map<std::string, std::vector<std::string>>& allowed);
Result<bool> on_off(const std::string& value, const std::string& what);
Result<int> port_number(const std::string& value, const std::string& what);

}  // namespace lumora::devserver
