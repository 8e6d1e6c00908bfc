// The hand-over to the desktop's handler for a content type, through GIO's own lookup of
// desktop files, as an installed handler is indexed and as a member chooses one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "shell/platform/package_handler.hpp"
#include "shell/platform/temp_dir.hpp"

namespace lumora::platform {
namespace {

namespace fs = std::filesystem;
constexpr const char* kType = "application/vnd.debian.binary-package";

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A scratch set of XDG folders with a stand-in installer that records the arguments it was
// started with; GIO looks there only, so the machine's own handlers stay out of the test.
class StandIn {
 public:
  StandIn() {
    auto dir = make_private_temp_dir("lumora-type-handler-");
    if (!dir) throw std::runtime_error(dir.error());
    root_ = *dir;
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ / "none").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root_ / "none").c_str(), 1);
    package = root_ / "my package.deb";
    record = root_ / "record";
    write(package, "!<arch>\ndebian-binary   ");
    const fs::path script = root_ / "stand-in-installer";
    write(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".tmp' && mv '" +
                      record.string() + ".tmp' '" + record.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    write(root_ / "data/applications/stand-in-installer.desktop",
          "[Desktop Entry]\nType=Application\nName=Stand-in installer\nExec=" + script.string() +
              " %f\nMimeType=" + kType + ";\n");
  }
  ~StandIn() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // As update-desktop-database indexes an installed handler.
  void index_as(const std::string& type) {
    write(root_ / "data/applications/mimeinfo.cache",
          "[MIME Cache]\n" + type + "=stand-in-installer.desktop;\n");
  }
  // As the member's own choice of default application.
  void choose_for(const std::string& type) {
    write(root_ / "config/mimeapps.list",
          "[Default Applications]\n" + type + "=stand-in-installer.desktop\n");
  }

  fs::path package;
  fs::path record;

 private:
  fs::path root_;
};

// GIO reads the XDG folders once per process, so each case runs in a child process of its own
// and reports what went wrong, or nothing.
std::string in_child(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string report = body();
    const ssize_t written = ::write(fds[1], report.data(), report.size());
    _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (the case's process failed)";
  return report;
}

// Handed the file, the handler starts, not waited for.
std::string started_with_the_file(StandIn& stand_in) {
  auto opened = open_with_type_handler(stand_in.package, kType);
  if (!opened) return opened.error();
  for (int i = 0; i < 100 && !fs::exists(stand_in.record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string got = read(stand_in.record);
  return got == stand_in.package.string() + "\n" ? "" : "the handler got: " + got;
}

TEST(TypeHandler, TheDefaultHandlerIsStartedWithTheFile) {
  EXPECT_EQ(in_child([] {
              StandIn stand_in;
              stand_in.index_as(kType);
              return started_with_the_file(stand_in);
            }),
            "")
      << "an installed handler";
  EXPECT_EQ(in_child([] {
              StandIn stand_in;
              stand_in.choose_for(kType);
              return started_with_the_file(stand_in);
            }),
            "")
      << "the member's chosen default";
}

TEST(TypeHandler, NoHandlerForTheTypeStartsNothing) {
  EXPECT_EQ(
      in_child([] {
        StandIn stand_in;
        stand_in.index_as("application/zip");  // a handler of another type only
        auto opened = open_with_type_handler(stand_in.package, kType);
        if (opened) return std::string("a handler was started");
        if (opened.error() != std::string("no application is set to open ") + kType + " files")
          return opened.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return std::string(fs::exists(stand_in.record) ? "the handler ran" : "");
      }),
      "");
}

}  // namespace
}  // namespace lumora::platform
