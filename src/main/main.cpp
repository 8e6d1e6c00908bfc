// The client's entry: no options of its own; the arguments are kept for a restart.
#include <iostream>

#include "src/main/startup.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  lumora::Result<int> code = lumora::app::run(std::move(args));
  if (!code) {
    std::cerr << "erro ao iniciar o Lumora: " << code.error() << std::endl;
    return 1;
  }
  return *code;
}
