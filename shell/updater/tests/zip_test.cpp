/*
 * Runs UpdateClient::install on real archives and bare installers, with a starter that records the
 * command instead of launching it. Archives are built with libzip, and some are then altered byte
 * by byte to hold names that libzip would not write. TMPDIR points into a scratch folder for each
 * test, so the folders that install leaves behind can be counted. The tests look at three things
 * together: the error text, the captured command and what remains on disk.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <zip.h>

#include "fixtures.hpp"
#include "shell/updater/update_client.hpp"
#include "shell/updater/zip_entry_rules.hpp"
#include "shell/updater/zip_extract.hpp"

namespace lumora::updater {
namespace {

namespace fs = std::filesystem;

// For a link, the content is the path it points to.
struct Entry {
  std::string name;
  std::string content;
  bool link = false;
};

// A ZIP archive written by libzip, entries in the given order.
std::string make_zip(const fs::path& dir, const std::vector<Entry>& entries) {
  const fs::path file = dir / "archive.zip";
  // ZIP_EXCL makes zip_open fail on an existing file, and this path is used again for each archive
  // of a test.
  fs::remove(file);
  int error = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  EXPECT_NE(z, nullptr);
  for (const auto& e : entries) {
    zip_int64_t index;
    // A name ending in a slash becomes a directory entry and its content is ignored.
    if (!e.link && e.name.ends_with("/")) {
      index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The final 0 leaves the buffer with the caller. libzip reads it as late as zip_close, so
      // the entries must outlive that call, as the parameter does here.
      zip_source_t* s = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
      index = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_UTF_8);
    }
    EXPECT_GE(index, 0) << e.name << ": " << zip_strerror(z);
    if (e.link) {
      // Marks the entry as made on Unix with a link mode in the upper 16 bits, which is where
      // is_link_entry looks for it.
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       (S_IFLNK | 0777u) << 16);
    }
  }
  // The archive is written out here, so the file can be read back only after this call.
  EXPECT_EQ(zip_close(z), 0);
  return testing::read_file(file);
}

class ZipInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = testing::scratch_dir();
    tmp_ = scratch_ / "tmp";
    fs::create_directories(tmp_);
    // An unset TMPDIR and an empty one are both remembered as empty, and TearDown then unsets the
    // variable.
    old_tmpdir_ = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp_.c_str(), 1);
    UpdaterConfig config;
    config.product_name = "Lumora";
    config.current_version = "0.1.5";
    config.program_args = {"--one", "two words"};
    // A configuration without endpoints is enough, because install makes no request; the endpoints
    // are needed by check alone.
    client_ = *UpdateClient::create(config);
    update_.version = "0.2.0";
  }
  void TearDown() override {
    if (old_tmpdir_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    fs::remove_all(scratch_);
  }
  // Installs without starting anything: the command is captured instead.
  Result<StartedInstaller> install(const std::string& bytes) {
    // The starter appends to started_ and reports success, so install goes on as if the installer
    // had been launched.
    return client_->install(update_, testing::bytes_of(bytes), [this](const InstallCommand& c) {
      started_.push_back(c);
      return Result<void>();
    });
  }
  // Lists the direct children of the temporary folder, in no particular order; the tests mostly
  // rely on their number.
  std::vector<fs::path> temp_contents() {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(tmp_)) out.push_back(e.path());
    return out;
  }

  fs::path scratch_, tmp_;
  std::string old_tmpdir_;
  std::shared_ptr<UpdateClient> client_;
  AvailableUpdate update_;
  std::vector<InstallCommand> started_;
};

TEST_F(ZipInstall, CasesOfArchives) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* started;  // the file started, relative to the new folder; nullptr: fails
    const char* error = "";
    // Whether a failed install leaves its folder. It stays when extraction worked but nothing in
    // it could be run, and goes when an entry was refused.
    bool folder_kept = true;
  };
  // In the first row `bin/Setup.exe` wins over `other.msi` because it comes earlier in the
  // archive, not because of its kind. Several refused rows put a good `setup.exe` first, which
  // shows that one bad entry condemns the whole archive.
  const Case cases[] = {
      {"exe first",
       {{"readme.txt", "r"}, {"bin/", ""}, {"bin/Setup.exe", "MZ1"}, {"other.msi", "x"}},
       "bin/Setup.exe"},
      {"msi", {{"notes.md", "n"}, {"Lumora.msi", "pkg"}}, "Lumora.msi"},
      {"none runnable",
       {{"readme.txt", "r"}, {"setup.exe.sig", "s"}},
       nullptr,
       "binary for the current target not found in the archive"},
      {"traversal entry",
       {{"setup.exe", "MZ"}, {"../../evil.exe", "x"}},
       nullptr,
       "the archive entry `../../evil.exe` was refused",
       false},
      {"absolute entry",
       {{"/tmp/evil.exe", "x"}, {"setup.exe", "MZ"}},
       nullptr,
       "the archive entry `/tmp/evil.exe` was refused",
       false},
      {"link entry",
       {{"setup.exe", "/usr/bin/true", true}},
       nullptr,
       "the archive entry `setup.exe` was refused: a link",
       false},
      {"names differing only in case",
       {{"setup.exe", "MZ"}, {"Setup.EXE", "MZ other"}},
       nullptr,
       "the archive entry `Setup.EXE` was refused: another entry has the same name",
       false},
      {"one name written two ways",
       {{"dir/setup.exe", "MZ"}, {"dir\\setup.exe", "MZ other"}},
       nullptr,
       "the archive entry `dir\\setup.exe` was refused: another entry has the same name",
       false},
      {"a reserved device name",
       {{"setup.exe", "MZ"}, {"NUL.exe", "x"}},
       nullptr,
       "the archive entry `NUL.exe` was refused: a reserved device name",
       false},
      {"a component ending in a space",
       {{"setup.exe", "MZ"}, {".. /x.exe", "x"}},
       nullptr,
       "the archive entry `.. /x.exe` was refused: a name ending in a dot or a space",
       false},
  };
  for (const Case& c : cases) {
    started_.clear();
    // All rows share one fixture, so folders left by the row before would spoil the count.
    for (auto& p : temp_contents()) fs::remove_all(p);
    auto result = install(make_zip(scratch_, c.entries));
    auto folders = temp_contents();
    if (!c.started) {
      EXPECT_FALSE(result.ok()) << c.name;
      if (result.ok()) continue;
      EXPECT_TRUE(result.error().starts_with(c.error)) << c.name << ": " << result.error();
      EXPECT_TRUE(started_.empty()) << c.name;
      EXPECT_EQ(folders.size(), c.folder_kept ? 1u : 0u) << c.name;
      continue;
    }
    EXPECT_TRUE(result.ok()) << c.name << ": " << result.error();
    if (!result.ok()) continue;
    EXPECT_EQ(folders.size(), 1u);
    if (folders.size() != 1u) continue;
    EXPECT_TRUE(folders[0].filename().string().starts_with("Lumora-0.2.0-updater-"));
    // The unique part added to the prefix is six characters long.
    EXPECT_EQ(folders[0].filename().string().size(),
              std::string("Lumora-0.2.0-updater-").size() + 6);
    EXPECT_EQ(started_.size(), 1u) << c.name;
    if (started_.size() != 1u) continue;
    // A package goes to msiexec as its second argument.
    const InstallCommand& cmd = started_[0];
    // An executable's first argument is `/P`, so `/i` is enough to tell a package from it.
    const std::string file = cmd.args.at(0) == "/i" ? cmd.args.at(1) : cmd.program;
    EXPECT_EQ(file, (folders[0] / c.started).string()) << c.name;
    EXPECT_TRUE(fs::exists(file)) << c.name;
  }
}

// libzip never writes one name twice: the second entry is renamed in the archive's bytes.
TEST_F(ZipInstall, AnArchiveWithOneNameTwiceIsRefused) {
  std::string bytes = make_zip(scratch_, {{"setup.exe", "MZ first"}, {"setuQ.exe", "MZ later"}});
  // A ZIP archive holds each name twice, in the entry's local header and in the central directory,
  // so both are patched. Index 4 is the `Q`. The new name has the same length, so the stored
  // offsets stay right, and each patch removes one match, so the loop ends.
  for (auto at = bytes.find("setuQ.exe"); at != std::string::npos; at = bytes.find("setuQ.exe"))
    bytes[at + 4] = 'p';
  auto r = install(bytes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "the archive entry `setup.exe` was refused: another entry has the same name");
  EXPECT_TRUE(started_.empty());
  EXPECT_TRUE(temp_contents().empty());
}

// libzip reads a NUL in a name as a space; the entry rules see the name as the archive holds it.
TEST_F(ZipInstall, AnEntryNameWithANulIsRefused) {
  std::string bytes = make_zip(scratch_, {{"setup.exe", "MZ"}, {"evil_.exe", "x"}});
  // Index 4 is the underscore. It is patched in the local header and in the central directory,
  // with the length unchanged. The error shows the byte as `\x00`.
  for (auto at = bytes.find("evil_.exe"); at != std::string::npos; at = bytes.find("evil_.exe"))
    bytes[at + 4] = '\0';
  auto r = install(bytes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the archive entry `evil\\x00.exe` was refused: NUL in its name");
  EXPECT_TRUE(started_.empty());
  EXPECT_TRUE(temp_contents().empty());
}

// An entry that would take the archive past an installer's size: compressed, it is small.
TEST_F(ZipInstall, AnEntryTooLargeIsRefusedForItsSize) {
  UpdaterConfig config = client_->config();
  // The limit is 65536 bytes, and the entry below unpacks to 2 + 131072 = 131074. Its zeros
  // compress to far less than the limit, so a check of the archive's own size would not catch it.
  config.max_installer_bytes = 64 * 1024;
  client_ = *UpdateClient::create(config);
  auto r = install(make_zip(scratch_, {{"setup.exe", "MZ" + std::string(128 * 1024, '\0')}}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(
      r.error(),
      "the archive entry `setup.exe` was refused: it takes the archive past an installer's size "
      "(64 KiB)");
  EXPECT_TRUE(started_.empty());
  EXPECT_TRUE(temp_contents().empty());
}

TEST_F(ZipInstall, AnArchiveWithTooManyEntriesIsRefused) {
  std::vector<Entry> entries;
  // The `<=` gives one file more than the limit, and setup.exe adds another, so a runnable file is
  // present and the count alone causes the refusal.
  for (std::int64_t i = 0; i <= kMaxArchiveEntries; ++i)
    entries.push_back({"f" + std::to_string(i), ""});
  entries.push_back({"setup.exe", "MZ"});
  auto r = install(make_zip(scratch_, entries));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the archive holds more than 10000 entries");
  EXPECT_TRUE(temp_contents().empty());
}

TEST_F(ZipInstall, BareInstallersAreWrittenUnderTheirOwnName) {
  auto exe = install("MZ setup bytes");
  ASSERT_TRUE(exe.ok()) << exe.error();
  EXPECT_EQ(exe->command.program, (exe->dir / "Lumora-0.2.0-installer.exe").string());
  EXPECT_EQ(testing::read_file(exe->command.program), "MZ setup bytes");
  // The program's own arguments come last, after `/ARGS`, and `two words` stays one argument.
  EXPECT_EQ(exe->command.args,
            (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "--one", "two words"}));
  // No one but the owner may enter the folder or change the installer before it starts.
  EXPECT_EQ(fs::status(exe->dir).permissions() & fs::perms::all, fs::perms::owner_all);

  auto msi = install("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package");
  ASSERT_TRUE(msi.ok()) << msi.error();
  // Each install gets its own folder, even for the same version.
  EXPECT_NE(msi->dir, exe->dir);
  EXPECT_TRUE(fs::exists(msi->dir / "Lumora-0.2.0-installer.msi"));
  EXPECT_EQ(msi->command.args[0], "/i");

  auto bad = install("#!/bin/sh\n");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "invalid updater binary format");
  // The two folders are those of the exe and the msi. Bytes are recognised before a folder is
  // made, so the script leaves none.
  EXPECT_EQ(temp_contents().size(), 2u);  // nothing for the refused bytes
}

TEST_F(ZipInstall, AnInstallerThatCannotStartLeavesTheProgramRunning) {
  // The starter's failure must come back unchanged, so that the caller knows to keep the program
  // running.
  auto r = client_->install(update_, testing::bytes_of("MZ"), [](const InstallCommand&) {
    return Result<void>(fail("cannot start: Exec format error"));
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cannot start: Exec format error");
}

}  // namespace
}  // namespace lumora::updater
