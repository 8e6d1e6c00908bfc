// The packaged Linux build's updates: its platform key, and the install step that writes the
// verified Debian package and hands it over instead of running anything.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "shell/updater/package_install.hpp"
#include "shell/updater/update_client.hpp"

namespace lumora::updater {
namespace {

namespace fs = std::filesystem;

// The start of a real package as dpkg-deb writes it: the ar header and the "debian-binary"
// member holding "2.0\n".
const std::string kDeb =
    "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n";

// Recognition needs the 8-byte archive line and the 13 letters of the member name, 21 bytes in
// all. One byte less is refused, as is the member name behind another format's signature.
TEST(DebianPackage, RecognisedByItsArchiveHead) {
  struct Case {
    std::string bytes;
    bool deb;
  } cases[] = {
      {kDeb, true},
      {"!<arch>\ndebian-binary", true},
      {"!<arch>\ndebian-binar", false},         // cut short
      {"!<arch>\ncontrol.tar.xz  0  ", false},  // an ar archive, not a package
      {std::string("PK\x03\x04", 4) + "debian-binary", false},
      {"MZ\x90", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_debian_package(testing::bytes_of(c.bytes)), c.deb) << c.bytes;
  }
}

TEST(DebianPackage, ThePackagedBuildLooksForItsOwnKey) {
  const Target deb{"linux", "x86_64", std::string(kDebianKind)};
  // The most specific key comes first, so the order of this list decides which entry wins.
  EXPECT_EQ(platform_keys(deb), (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));

  const auto entry = [](const char* url) {
    return nlohmann::json{{"url", url}, {"signature", "s"}};
  };
  auto running = parse_version("0.1.5");
  ASSERT_TRUE(running);
  // Offers both keys that a packaged build accepts, so the result shows that the deb entry is
  // preferred to the plain one. The Windows entry must be passed over.
  nlohmann::json both = {{"version", "0.2.0"},
                         {"platforms",
                          {{"windows-x86_64-nsis", entry("https://x/setup.exe")},
                           {"linux-x86_64", entry("https://x/plain")},
                           {"linux-x86_64-deb", entry("https://x/lumora.deb")}}}};
  auto found = decide_update(both, *running, deb);
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->entry.url, "https://x/lumora.deb");

  nlohmann::json windows_only = {
      {"version", "0.2.0"}, {"platforms", {{"windows-x86_64-nsis", entry("https://x/setup.exe")}}}};
  // A newer version without an entry for this system is an error, not a success without an update.
  auto refused = decide_update(windows_only, *running, deb);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "None of the fallback platforms `linux-x86_64-deb, linux-x86_64` were found "
            "in the response `platforms` object");
}

// Points TMPDIR at a scratch folder for each test, so that the folders the client makes can be
// found, inspected and counted without disturbing the real temporary folder.
class PackageInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made before TMPDIR changes, because the scratch folder's own location is derived from that
    // variable.
    scratch_ = testing::scratch_dir();
    // Copied into a string at once, since the pointer from getenv may become invalid when setenv
    // replaces the value.
    if (const char* t = std::getenv("TMPDIR")) old_tmpdir_ = t;
    setenv("TMPDIR", scratch_.c_str(), 1);
    update_.version = "0.2.0";
  }
  void TearDown() override {
    // A variable that was not set is removed again and not left empty; the optional keeps the two
    // cases apart.
    if (old_tmpdir_)
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    fs::remove_all(scratch_);
  }

  // Without an argument the client has no package opener at all, which is different from an opener
  // that fails.
  std::shared_ptr<UpdateClient> client(PackageOpener open = {}) {
    UpdaterConfig c;
    c.endpoints = {"https://club.example/updates/latest.json"};
    c.current_version = "0.1.5";
    c.product_name = "Lumora";
    c.target = {"linux", "x86_64", std::string(kDebianKind)};
    // Present to show that a package ignores them: the hand-over test expects an empty argument
    // list.
    c.program_args = {"--not-passed-to-a-package"};
    c.open_package = std::move(open);
    auto made = UpdateClient::create(c);
    EXPECT_TRUE(made) << made.error();
    return *made;
  }

  // Lists folders as well as files, so an empty folder left behind is noticed too.
  std::vector<fs::path> left_in_temp() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(scratch_)) found.push_back(e.path());
    return found;
  }

  fs::path scratch_;
  std::optional<std::string> old_tmpdir_;
  AvailableUpdate update_;
};

TEST_F(PackageInstall, TheVerifiedPackageIsWrittenAndHandedOver) {
  std::vector<std::string> opened;
  std::string bytes_seen;
  auto c = client([&](const fs::path& file) {
    opened.push_back(file.string());
    // Read during the hand-over, which proves that the file was already complete when the opener
    // received its path.
    bytes_seen = testing::read_file(file);
    return Result<void>();
  });
  const std::string package = kDeb + std::string(4096, 'x');
  auto started = c->install(update_, testing::bytes_of(package));
  ASSERT_TRUE(started) << started.error();

  EXPECT_EQ(started->dir.parent_path(), scratch_);
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix; what follows it differs from run to run.
  EXPECT_EQ(started->dir.filename().string().rfind("Lumora-0.2.0-updater-", 0), 0u);
  const fs::path file = started->dir / "Lumora-0.2.0-installer.deb";
  EXPECT_EQ(opened, std::vector<std::string>{file.string()});
  EXPECT_EQ(bytes_seen, package);
  // Opened, not run: nothing about it is executable, and the folder is this user's alone.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::none);
  // Masks out everything but the nine permission bits, which must then be exactly 0700.
  EXPECT_EQ(fs::status(started->dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(started->command.program, file.string());
  EXPECT_TRUE(started->command.args.empty());
}

TEST_F(PackageInstall, AGivenStarterReceivesThePackage) {
  std::vector<InstallCommand> commands;
  // This opener fails if it is called, so a successful install shows that the starter passed to
  // install() took its place.
  auto c = client([](const fs::path&) { return Result<void>(fail("the desktop's handler")); });
  auto started = c->install(update_, testing::bytes_of(kDeb), [&](const InstallCommand& cmd) {
    commands.push_back(cmd);
    return Result<void>();
  });
  ASSERT_TRUE(started) << started.error();
  // Stops the test before the index below if the starter was not called.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].program, (started->dir / "Lumora-0.2.0-installer.deb").string());
}

TEST_F(PackageInstall, NothingIsHandedOverOrLeftWhenItFails) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> opener_failure;  // none: no handler configured at all
    std::string message;
  } cases[] = {
      {"a setup executable", "MZ\x90\x00", "unused", "invalid updater binary format"},
      {"a zip archive", std::string("PK\x03\x04", 4) + "x", "unused",
       "invalid updater binary format"},
      {"no handler", kDeb,
       "no application is set to open application/vnd.debian.binary-package files",
       "no application is set to open application/vnd.debian.binary-package files"},
      {"no opener", kDeb, std::nullopt, "no handler for Debian packages"},
  };
  // The first two rows are rejected by their bytes, before the opener has any part, so its text
  // never appears. In the third the opener's own message must come through unchanged, and in the
  // last there is no opener to call.
  for (const auto& k : cases) {
    int calls = 0;
    PackageOpener open;
    // With no failure text the function stays empty, which is how the client learns that nothing
    // can open packages.
    if (k.opener_failure)
      open = [&](const fs::path&) {
        ++calls;
        return Result<void>(fail(*k.opener_failure));
      };
    auto started = client(open)->install(update_, testing::bytes_of(k.bytes));
    EXPECT_FALSE(started) << k.name;
    if (started) continue;
    EXPECT_EQ(started.error(), k.message) << k.name;
    // Only a real package with an opener configured gets as far as the call, and then exactly
    // once; there is no second attempt after a failure.
    EXPECT_EQ(calls, k.bytes == kDeb && k.opener_failure ? 1 : 0) << k.name;
    // By the time the opener fails, the package has been written into its folder, so both have to
    // be removed again.
    EXPECT_TRUE(left_in_temp().empty()) << k.name;
  }
}

}  // namespace
}  // namespace lumora::updater
