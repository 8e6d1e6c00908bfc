// The client's entry: no options of its own; the arguments are kept for a restart.
#include "shell/platform/arguments.hpp"
#include "shell/platform/process.hpp"
#include "shell/platform/startup_error.hpp"
#include "src/main/startup.hpp"

int main(int argc, char** argv) {
  // Taken first: a restart starts this path again, whatever has replaced the file by then.
  std::filesystem::path program =
      lumora::platform::started_program_path(argc > 0 ? argv[0] : nullptr);
  std::vector<std::string> args = lumora::platform::start_arguments(argc, argv);
  lumora::Result<int> code = lumora::app::run(std::move(program), std::move(args));
  if (!code) {
    lumora::platform::show_startup_error("erro ao iniciar o Lumora: " + code.error());
    return 1;
  }
  return *code;
}
