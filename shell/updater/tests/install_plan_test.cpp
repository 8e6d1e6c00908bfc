/*
 * Pins down how a downloaded installer is recognised, named and turned into the command that
 * starts it. Recognition looks at the leading bytes, while the kind of a runnable file comes from
 * its extension. Two tables check the quoting of a single argument, one for a setup executable and
 * one for a Windows Installer property, and the last test checks whole commands in which the same
 * quoting shows up. The tests share no state, and a failing row prints its name or argument.
 */
#include "shell/updater/install_plan.hpp"

#include <gtest/gtest.h>

namespace lumora::updater {
namespace {

// Takes ints so that character literals and values such as 0xD0 can stand in one list; each is cut
// to a byte.
std::vector<std::uint8_t> bytes(std::initializer_list<int> b) {
  std::vector<std::uint8_t> out;
  for (int x : b) out.push_back(static_cast<std::uint8_t>(x));
  return out;
}

TEST(InstallPlan, FormatByFirstBytes) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> head;
    std::optional<InstallerFormat> format;
  };
  // A zip needs its full four-byte signature, as PK followed by 1, 2 is refused. Two bytes are
  // enough for an executable, and the package needs all eight of its signature bytes, so the first
  // four alone do not count.
  const Case cases[] = {
      {"zip local header", bytes({'P', 'K', 3, 4, 0}), InstallerFormat::Zip},
      {"empty zip", bytes({'P', 'K', 5, 6}), InstallerFormat::Zip},
      {"spanned zip", bytes({'P', 'K', 7, 8}), InstallerFormat::Zip},
      {"PK00 spanned marker", bytes({'P', 'K', '0', '0', 'P', 'K', 3, 4}), InstallerFormat::Zip},
      {"setup executable", bytes({'M', 'Z', 0x90, 0}), InstallerFormat::SetupExe},
      {"bare MZ", bytes({'M', 'Z'}), InstallerFormat::SetupExe},
      {"installer package", bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0}),
       InstallerFormat::MsiPackage},
      {"PK then something else", bytes({'P', 'K', 1, 2}), std::nullopt},
      {"short compound-file signature", bytes({0xD0, 0xCF, 0x11, 0xE0}), std::nullopt},
      {"ELF", bytes({0x7f, 'E', 'L', 'F'}), std::nullopt},
      {"lower-case mz", bytes({'m', 'z'}), std::nullopt},
      {"one byte", bytes({'M'}), std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto f = recognise_installer(c.head);
    if (!c.format) {
      EXPECT_FALSE(f.ok()) << c.name;
      // EXPECT records a failure and carries on, so this guard keeps error() from being called on
      // a success and lets the remaining rows run.
      if (f.ok()) continue;
      EXPECT_EQ(f.error(), "invalid updater binary format");
      continue;
    }
    EXPECT_TRUE(f.ok()) << c.name;
    if (!f.ok()) continue;
    EXPECT_EQ(*f, *c.format) << c.name;
  }
}

TEST(InstallPlan, Names) {
  EXPECT_EQ(temp_dir_prefix("Lumora", "0.2.0"), "Lumora-0.2.0-updater-");
  EXPECT_EQ(installer_file_name("Lumora", "0.2.0", InstallerFormat::SetupExe),
            "Lumora-0.2.0-installer.exe");
  EXPECT_EQ(installer_file_name("Lumora", "0.2.0-rc.1", InstallerFormat::MsiPackage),
            "Lumora-0.2.0-rc.1-installer.msi");
  // Only the last extension counts, in any letter case, and it needs its dot: setup.exe.sig and a
  // file called just exe have no runnable kind.
  EXPECT_EQ(runnable_kind("setup.exe"), InstallerFormat::SetupExe);
  EXPECT_EQ(runnable_kind("dir/Setup.EXE"), InstallerFormat::SetupExe);
  EXPECT_EQ(runnable_kind("x.msi"), InstallerFormat::MsiPackage);
  EXPECT_EQ(runnable_kind("readme.txt"), std::nullopt);
  EXPECT_EQ(runnable_kind("exe"), std::nullopt);
  EXPECT_EQ(runnable_kind("setup.exe.sig"), std::nullopt);
}

TEST(InstallPlan, WindowsQuotingOfOneArgument) {
  struct Case {
    const char* arg;
    const char* setup;  // as the setup executable's command line carries it; nullptr: left out
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"--flag=1", "--flag=1"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"/switch", "\"/switch\""},
      {"C:\\Program Files\\x", "\"C:\\Program Files\\x\""},
      {"ends with \\", "\"ends with \\\\\""},
      {"C:\\dir\\", "C:\\dir\\"},
      {"/D=C:\\evil", "\"/D=C:\\evil\""},
      {"/S", "\"/S\""},
      {"a /D=C:\\evil", "\"a /D=C:\\evil\""},
      // The setup's parser ends a quoted word at any double quote: these can't be carried.
      {"say \"hi\"", nullptr},
      {"a\"b", nullptr},
      {"back\\\"quote", nullptr},
      {"x\" /D=C:\\users\\Public\\evil", nullptr},
      {"\"", nullptr},
  };
  for (const Case& c : cases) {
    auto text = setup_arg(c.arg);
    if (!c.setup)
      EXPECT_EQ(text, std::nullopt) << c.arg;
    else
      EXPECT_EQ(text, std::optional<std::string>(c.setup)) << c.arg;
  }
}

TEST(InstallPlan, InstallerPackagePropertyArguments) {
  struct Case {
    const char* arg;
    const char* property;
  };
  // The value ends up inside the outer quotes of LAUNCHAPPARGS="...", so each quote needed around
  // a word is written twice and a quote within the word four times: a"b becomes ""a""""b"". A
  // dash-led name stays outside the quotes and is split from its value at the first equals sign;
  // without the dash, x=two words is wrapped whole. A tab alone does not cause wrapping here,
  // unlike in the setup's rules.
  const Case cases[] = {
      {"", "\"\"\"\""},
      {"plain", "plain"},
      {"tab\tonly", "tab\tonly"},
      {"two words", "\"\"two words\"\""},
      {"say \"hi\"", "\"\"say \"\"\"\"hi\"\"\"\"\"\""},
      {"a\"b", "\"\"a\"\"\"\"b\"\""},
      {"--name=two words", "--name=\"\"two words\"\""},
      {"-x=a=b c", "-x=\"\"a=b c\"\""},
      {"x=two words", "\"\"x=two words\"\""},
      // A name that needs protection is wrapped with its value, never copied bare.
      {"-a\" /l*v C:\\x.log TRANSFORMS=t.mst",
       "\"\"-a\"\"\"\" /l*v C:\\x.log TRANSFORMS=t.mst\"\""},
      {"--na me=x", "\"\"--na me=x\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(msi_property_arg(c.arg), c.property) << c.arg;
}

TEST(InstallPlan, CommandLines) {
  // One argument for each quoting case: plain, with a space, empty, with a leading slash, with a
  // double quote and with a tab.
  const std::vector<std::string> program_args{"--flag", "two words", "",
                                              "/x",     "q\"uote",   "tab\tbed"};
  struct Case {
    const char* name;
    InstallInputs in;
    std::string program;
    // The separate arguments, before quoting for a command line, except that LAUNCHAPPARGS already
    // carries its inner quotes. The parameters field is the same list as one quoted string.
    std::vector<std::string> args;
    std::string parameters;
  };
  const std::string exe = "C:\\Temp Dir\\Lumora-0.2.0-updater-ab12CD\\Lumora-0.2.0-installer.exe";
  const std::string msi = "C:\\Temp Dir\\Lumora-0.2.0-updater-ab12CD\\Lumora-0.2.0-installer.msi";
  // Extra arguments are passed on unquoted: /D=x stays bare, although as a program argument it
  // would be quoted. They follow the program's arguments for a setup but precede AUTOLAUNCHAPP for
  // a package. LAUNCHAPPARGS is present even when there is nothing to pass, and without SYSTEMROOT
  // the installer service is named without a path.
  const Case cases[] = {
      {"setup, passive, no arguments",
       {InstallerFormat::SetupExe, exe, InstallMode::Passive, {}, {}, std::nullopt},
       exe,
       {"/P", "/R", "/UPDATE", "/ARGS"},
       "/P /R /UPDATE /ARGS"},
      {"setup, passive, the program's arguments",
       {InstallerFormat::SetupExe, exe, InstallMode::Passive, program_args, {}, std::nullopt},
       exe,
       // The argument holding a double quote can't reach the setup as one: left out.
       {"/P", "/R", "/UPDATE", "/ARGS", "--flag", "two words", "", "/x", "tab\tbed"},
       "/P /R /UPDATE /ARGS --flag \"two words\" \"\" \"/x\" \"tab\tbed\""},
      {"setup, quiet, extra arguments",
       {InstallerFormat::SetupExe, exe, InstallMode::Quiet, {"a"}, {"/D=x"}, std::nullopt},
       exe,
       {"/S", "/R", "/UPDATE", "/ARGS", "a", "/D=x"},
       "/S /R /UPDATE /ARGS a /D=x"},
      {"setup, basic UI",
       {InstallerFormat::SetupExe, exe, InstallMode::BasicUi, {}, {}, std::nullopt},
       exe,
       {"/UPDATE", "/ARGS"},
       "/UPDATE /ARGS"},
      {"package, passive, SYSTEMROOT set",
       {InstallerFormat::MsiPackage, msi, InstallMode::Passive, program_args, {}, "C:\\Windows"},
       "C:\\Windows\\System32\\msiexec.exe",
       {"/i", msi, "/passive", "/promptrestart", "AUTOLAUNCHAPP=True",
        "LAUNCHAPPARGS=\"--flag \"\"two words\"\" \"\"\"\" /x \"\"q\"\"\"\"uote\"\" tab\tbed\""},
       "/i \"" + msi +
           "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--flag \"\"two "
           "words\"\" \"\"\"\" /x \"\"q\"\"\"\"uote\"\" tab\tbed\""},
      {"package, quiet, no SYSTEMROOT, extra arguments",
       {InstallerFormat::MsiPackage, msi, InstallMode::Quiet, {}, {"X=1"}, std::nullopt},
       "msiexec.exe",
       {"/i", msi, "/quiet", "/promptrestart", "X=1", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\""},
       "/i \"" + msi + "\" /quiet /promptrestart X=1 AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
      {"package, basic UI",
       {InstallerFormat::MsiPackage, "C:\\t\\p.msi", InstallMode::BasicUi, {}, {}, std::nullopt},
       "msiexec.exe",
       {"/i", "C:\\t\\p.msi", "/qb+", "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\""},
       "/i \"C:\\t\\p.msi\" /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
  };
  for (const Case& c : cases) {
    InstallCommand cmd = install_command(c.in);
    EXPECT_EQ(cmd.program, c.program) << c.name;
    EXPECT_EQ(cmd.args, c.args) << c.name;
    EXPECT_EQ(cmd.parameters, c.parameters) << c.name;
  }
}

}  // namespace
}  // namespace lumora::updater
