// The Windows command-line rules against Windows' own reader: every argument list must come
// back from CommandLineToArgvW exactly as it went in, and a started program must receive it.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/platform/process.hpp"
#include "shell/platform/windows/wide.hpp"
#include "shell/platform/windows_command_line.hpp"

namespace lumora::platform {
namespace {

namespace fs = std::filesystem;
using windows::narrow;
using windows::wide;

// Splits a line as Windows does, keeping the program's name at index 0. The strings share the one
// block that LocalFree releases, so they are copied out first.
std::vector<std::string> parse(const std::string& line) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(wide(line).c_str(), &argc);
  std::vector<std::string> out;
  for (int i = 0; argv && i < argc; ++i) out.push_back(narrow(argv[i]));
  LocalFree(argv);
  return out;
}

// An argument list to carry through, with a label that failure messages print.
struct Case {
  const char* what;
  std::vector<std::string> args;
};

// Both the parser test and the started-program test use these. The hard cases are backslashes
// before a quote: two of them and a quote must be written as five backslashes and a quote, two
// doubled and one for the quote itself. No argument holds a line feed, because the probe's record
// is read back line by line.
const Case kCases[] = {
    {"plain words", {"--mode", "quiet", "x=1"}},
    {"spaces and tabs", {"two words", "tab\there", " leading", "trailing "}},
    {"slashes", {"/R", "/ARGS", "/D=C:\\elsewhere", "a/b"}},
    {"double quotes", {"say \"hi\"", "\"", "\"\"", "end\""}},
    {"empty arguments", {"", "between", ""}},
    {"trailing backslashes", {"C:\\dir\\", "C:\\two words\\", "\\\\", "a\\\\\""}},
    {"backslashes before quotes", {"\\\"", "a\\\"b", "a\\\\\"b c"}},
    {"no arguments", {}},
    {"non-ASCII", {"Lumôra", "日本"}},
};

TEST(WindowsCommandLine, CommandLineToArgvWReadsBackEveryArgument) {
  // The space in the path means the program's name needs quoting as well.
  const std::string program = "C:\\Program Files\\Lumora\\lumora.exe";
  for (const Case& c : kCases) {
    std::vector<std::string> expected{program};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    std::string line = windows_command_line(program, c.args);
    EXPECT_EQ(parse(line), expected) << c.what << ": " << line;
  }
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(quote_windows_argument("--flag"), "--flag");
  EXPECT_EQ(quote_windows_argument(""), "\"\"");
  EXPECT_EQ(quote_windows_argument("a b"), "\"a b\"");
  // Without a space no quotes are added, so the final backslash stays single.
  EXPECT_EQ(quote_windows_argument("C:\\dir\\"), "C:\\dir\\");
  // Here the final backslash is doubled; a single one would escape the closing quote.
  EXPECT_EQ(quote_windows_argument("C:\\two words\\"), "\"C:\\two words\\\\\"");
  EXPECT_EQ(quote_windows_argument("say \"hi\""), "\"say \\\"hi\\\"\"");
}

// start_program, as a restart uses it: the new process gets the same arguments.
TEST(WindowsCommandLine, AStartedProgramReceivesTheArgumentsUnchanged) {
  // The build supplies the probe's path. The probe leaves its arguments in a file beside itself,
  // one to a line.
  const fs::path probe = LUMORA_ARGS_PROBE;
  const fs::path record = probe.parent_path() / "started-with.txt";
  for (const Case& c : kCases) {
    // Otherwise the record of the previous case would end the wait below at once.
    fs::remove(record);
    ASSERT_TRUE(start_program(probe, c.args).ok()) << c.what;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // start_program doesn't wait for the new process, so the test polls every 50 ms for up to 30
    // seconds.
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(record)) << c.what << ": the program did not start";
    std::ifstream in(record, std::ios::binary);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);) got.push_back(line);
    // Empty arguments come back as empty lines, so their number and places are compared too.
    EXPECT_EQ(got, c.args) << c.what;
  }
  fs::remove(record);
}

}  // namespace
}  // namespace lumora::platform
