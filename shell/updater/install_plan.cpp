/*
 * Tells an archive, a setup executable and an installer package apart by leading bytes or by
 * extension, and turns InstallInputs into the command that starts an installer. install_command
 * branches on the format and records each argument twice: as the started program receives it and
 * as command-line text. setup_arg and msi_property_arg supply text forms for the running program's
 * arguments, one for each kind of installer. Nothing here keeps state or touches the disk.
 */
#include "shell/updater/install_plan.hpp"

#include "shell/core/ascii.hpp"
#include "shell/platform/windows_command_line.hpp"

namespace lumora::updater {

Result<InstallerFormat> recognise_installer(std::span<const std::uint8_t> b) {
  auto starts = [&](std::initializer_list<std::uint8_t> prefix) {
    // Input shorter than the prefix is simply no match, and b[i] below never reads past the end.
    if (b.size() < prefix.size()) return false;
    std::size_t i = 0;
    for (auto p : prefix) {
      if (b[i++] != p) return false;
    }
    return true;
  };
  if (starts({'P', 'K', 3, 4}) || starts({'P', 'K', 5, 6}) || starts({'P', 'K', 7, 8}) ||
      starts({0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04})) {
    return InstallerFormat::Zip;
  }
  if (starts({'M', 'Z'})) return InstallerFormat::SetupExe;
  if (starts({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return InstallerFormat::MsiPackage;
  return fail("invalid updater binary format");
}

std::string temp_dir_prefix(std::string_view product, std::string_view version) {
  return std::string(product) + "-" + std::string(version) + "-updater-";
}

std::string installer_file_name(std::string_view product, std::string_view version,
                                InstallerFormat format) {
  return std::string(product) + "-" + std::string(version) + "-installer" +
         (format == InstallerFormat::MsiPackage ? ".msi" : ".exe");
}

std::optional<InstallerFormat> runnable_kind(std::string_view name) {
  // The folder part goes first, so a dot in it is not taken for the extension: "v1.2/setup"
  // becomes "setup", has no dot and gives nullopt.
  auto slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext = ascii_lower(name.substr(dot + 1));
  if (ext == "exe") return InstallerFormat::SetupExe;
  if (ext == "msi") return InstallerFormat::MsiPackage;
  return std::nullopt;
}

std::optional<std::string> setup_arg(std::string_view arg) {
  if (arg.find('"') != std::string_view::npos) return std::nullopt;
  // Quoted, a word starting with "/" is never taken for one of the setup's switches.
  if (arg.empty() || arg.find_first_of(" \t/") != std::string_view::npos)
    return platform::quote_windows_argument_always(arg);
  return std::string(arg);
}

std::string msi_property_arg(std::string_view arg) {
  // The same four quotes wrap would give for empty text, so an empty argument keeps its place in
  // the property. Returning here also keeps arg[0] below valid.
  if (arg.empty()) return "\"\"\"\"";
  if (arg.find_first_of(" \"") == std::string_view::npos) return std::string(arg);
  auto wrap = [](std::string_view s) {
    std::string escaped;
    for (char c : s) {
      if (c == '"')
        escaped += "\"\"\"\"";
      else
        escaped += c;
    }
    return "\"\"" + escaped + "\"\"";
  };
  // "-name=value" keeps its name bare, when the name itself needs no protection.
  auto eq = arg.find('=');
  // For example --dir=C:\My Files becomes --dir=""C:\My Files"".
  if (arg[0] == '-' && eq != std::string_view::npos &&
      arg.substr(0, eq).find_first_of(" \t\"") == std::string_view::npos)
    return std::string(arg.substr(0, eq + 1)) + wrap(arg.substr(eq + 1));
  return wrap(arg);
}

InstallCommand install_command(const InstallInputs& in) {
  InstallCommand cmd;
  std::vector<std::string> shown;  // each argument as the command-line text carries it
  auto add = [&](std::string arg, std::string text) {
    cmd.args.push_back(std::move(arg));
    shown.push_back(std::move(text));
  };
  auto plain = [&](const std::string& arg) { add(arg, arg); };

  // Whatever is not SetupExe takes the msiexec branch, Zip too, so an archive has to be unpacked
  // first and the format of its content passed in.
  if (in.format == InstallerFormat::SetupExe) {
    cmd.program = in.installer_path;
    if (in.mode == InstallMode::Passive) {
      plain("/P");
      plain("/R");
    } else if (in.mode == InstallMode::Quiet) {
      plain("/S");
      plain("/R");
    }
    plain("/UPDATE");
    plain("/ARGS");
    // An argument setup_arg turns down goes into neither list, so args and parameters keep
    // describing the same command.
    for (const auto& a : in.program_args) {
      if (auto text = setup_arg(a)) add(a, std::move(*text));
    }
    for (const auto& a : in.extra_args) plain(a);
  } else {
    cmd.program = in.system_root ? *in.system_root + "\\System32\\msiexec.exe" : "msiexec.exe";
    plain("/i");
    // One argument for msiexec even when the product name or the directory holds spaces.
    add(in.installer_path, platform::quote_windows_argument_always(in.installer_path));
    plain(in.mode == InstallMode::BasicUi ? "/qb+"
          : in.mode == InstallMode::Quiet ? "/quiet"
                                          : "/passive");
    plain("/promptrestart");
    for (const auto& a : in.extra_args) plain(a);
    plain("AUTOLAUNCHAPP=True");
    std::string launch;
    for (const auto& a : in.program_args)
      launch += (launch.empty() ? "" : " ") + msi_property_arg(a);
    // The property's own quotes are single and those inside are doubled: the arguments --a and b c
    // give LAUNCHAPPARGS="--a ""b c""". With no program arguments the property is sent empty.
    plain("LAUNCHAPPARGS=\"" + launch + "\"");
  }
  for (const auto& s : shown) cmd.parameters += (cmd.parameters.empty() ? "" : " ") + s;
  return cmd;
}

}  // namespace lumora::updater
