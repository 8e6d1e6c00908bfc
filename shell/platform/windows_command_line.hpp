#pragma once
// The Windows command-line rules (those of CommandLineToArgvW and the C runtime): how one
// argument list becomes the single text that CreateProcessW and ShellExecuteW take. Pure, so
// it is tested on every system.
#include <string>
#include <string_view>
#include <vector>

namespace lumora::platform {

// `arg` in double quotes, with backslashes doubled before a double quote or the closing quote
// and each inner double quote escaped: read back as `arg` whatever it holds.
std::string quote_windows_argument_always(std::string_view arg);

// `arg` as one argument: as it is when it needs no quoting (not empty, no space, tab, line
// break or double quote), else quoted as above.
std::string quote_windows_argument(std::string_view arg);

// The program (always quoted: it is read by other rules) and then each argument, joined by
// single spaces.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace lumora::platform
