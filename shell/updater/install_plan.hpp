#pragma once
// The install step's decisions: what the downloaded bytes are, what the files are called, and
// the installer's command line. Pure functions.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/result.hpp"

namespace lumora::updater {

enum class InstallerFormat { Zip, SetupExe, MsiPackage };
enum class InstallMode { BasicUi, Quiet, Passive };

// By the first bytes; "invalid updater binary format" for anything else.
Result<InstallerFormat> recognise_installer(std::span<const std::uint8_t> bytes);

// "<product>-<version>-updater-": the temporary directory's name before its random part.
std::string temp_dir_prefix(std::string_view product, std::string_view version);
// "<product>-<version>-installer.exe" or ".msi".
std::string installer_file_name(std::string_view product, std::string_view version,
                                InstallerFormat format);

// An extracted file the install step can run: extension "exe" or "msi", any case.
std::optional<InstallerFormat> runnable_kind(std::string_view file_name);

// An argument as the setup executable's command line carries it: quoted when it is empty or
// holds a space, tab or "/"; otherwise as it is. nullopt for one holding a double quote: the
// setup's own parser ends a quoted word at the next double quote and knows no escapes, so the
// rest would be read as its own switches (" /D=<folder>"); such an argument is left out.
std::optional<std::string> setup_arg(std::string_view arg);
// An argument made safe inside the installer package's LAUNCHAPPARGS property: every double
// quote doubled twice, so msiexec reads the property as one argument whatever the text.
std::string msi_property_arg(std::string_view arg);

struct InstallCommand {
  std::string program;
  // The arguments as the started program receives them, one by one.
  std::vector<std::string> args;
  // The same arguments as one Windows command-line text, joined by single spaces.
  std::string parameters;
};

struct InstallInputs {
  InstallerFormat format = InstallerFormat::SetupExe;  // SetupExe or MsiPackage
  std::string installer_path;
  InstallMode mode = InstallMode::Passive;
  std::vector<std::string> program_args;   // the running program's, its own path excluded
  std::vector<std::string> extra_args;     // configured installer arguments
  std::optional<std::string> system_root;  // SYSTEMROOT, for msiexec
};

InstallCommand install_command(const InstallInputs& in);

}  // namespace lumora::updater
