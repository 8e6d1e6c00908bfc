#include "shell/platform/process.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "shell/platform/temp_dir.hpp"

namespace lumora::platform {
namespace {

namespace fs = std::filesystem;

struct Record {
  std::string program;
  std::vector<std::string> args;
  std::vector<int> fds;
};

// Waits for a probe generation's record; nullopt after 20 s.
std::optional<Record> await_record(const fs::path& file) {
  for (int i = 0; i < 2000 && !fs::exists(file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(file);
  if (!in) return std::nullopt;
  Record r;
  for (std::string line; std::getline(in, line);) {
    auto sp = line.find(' ');
    std::string key = line.substr(0, sp), value = line.substr(sp + 1);
    if (key == "program") r.program = value;
    if (key == "arg") r.args.push_back(value);
    if (key == "fd") r.fds.push_back(std::stoi(value));
  }
  std::sort(r.fds.begin(), r.fds.end());
  return r;
}

TEST(Restart, StartsThePathItWasStartedFromEvenOnceAnUpdateReplacedTheFile) {
  auto dir = make_private_temp_dir("lumora-restart-");
  ASSERT_TRUE(dir.ok()) << dir.error();
  const fs::path program = *dir / "bin" / "lumora";
  fs::create_directories(program.parent_path());
  fs::copy_file(LUMORA_RESTART_PROBE, program);

  ASSERT_TRUE(start_program(program, {dir->string(), "1"}).ok());
  auto first = await_record(*dir / "gen1");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->program, program.string());
  EXPECT_GT(first->fds.size(), 3u) << "the probe holds more than the standard streams";

  // What an installer does: a new file under the same name; the running one is unlinked, so
  // the running image's own link now names a deleted file.
  fs::copy_file(LUMORA_RESTART_PROBE, program.string() + ".new");
  fs::rename(program.string() + ".new", program);
  std::ofstream(*dir / "go") << "";

  auto second = await_record(*dir / "gen2");
  ASSERT_TRUE(second) << "not restarted";
  EXPECT_FALSE(fs::exists(*dir / "error"));
  EXPECT_EQ(second->args, (std::vector<std::string>{program.string(), dir->string(), "2", "b c"}));
  for (int fd : second->fds) EXPECT_LE(fd, 2) << "descriptor " << fd << " was inherited";
  fs::remove_all(*dir);
}

TEST(Restart, TheStartPathIsAbsoluteAndTakenAtStart) {
  const fs::path cwd = fs::current_path();
  const fs::path image = fs::read_symlink("/proc/self/exe");
  struct Case {
    const char* argv0;
    fs::path expected;
  };
  const Case cases[] = {
      {"/opt/lumora/lumora", "/opt/lumora/lumora"},
      {"./bin/lumora", cwd / "bin" / "lumora"},
      {"bin/../lumora", cwd / "lumora"},
      {nullptr, image},                         // no argv[0]: the running image
      {"no-such-program-on-path-7f3a", image},  // a bare name not on PATH: the same
  };
  for (const auto& c : cases) {
    EXPECT_EQ(started_program_path(c.argv0), c.expected) << (c.argv0 ? c.argv0 : "(null)");
  }
  // A bare name is looked up on PATH, as the shell that started it did.
  fs::path sh = started_program_path("sh");
  EXPECT_TRUE(sh.is_absolute()) << sh;
  EXPECT_EQ(sh.filename(), "sh");
  EXPECT_EQ(::access(sh.c_str(), X_OK), 0);
}

TEST(Restart, AProgramThatCannotStartIsAFailureWithTheReason) {
  auto missing = start_program("/nonexistent/lumora", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("/nonexistent/lumora"), std::string::npos) << missing.error();
  EXPECT_FALSE(start_program("", {}).ok());
}

}  // namespace
}  // namespace lumora::platform
