#include "shell/platform/installer_start.hpp"

#include "shell/platform/process.hpp"

namespace lumora::platform {

Result<void> start_installer(const std::filesystem::path& program,
                             const std::vector<std::string>& args, std::string_view) {
  // Written into a fresh private folder as plain data; running it is the point.
  std::error_code ec;
  std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add, ec);
  if (ec) return fail("cannot start " + program.string() + ": " + ec.message());
  return start_program(program, args);
}

}  // namespace lumora::platform
