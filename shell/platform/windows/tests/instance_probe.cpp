// A launch of a program on a data folder, for single_instance_test.cpp: claims the folder given
// as its one argument and answers by its exit code: 1 it runs (then ends at once), 2 it is a
// later launch and has knocked, 4 the claim failed.
#include <windows.h>

#include <shellapi.h>

#include "shell/platform/single_instance.hpp"

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 2) return 5;
  auto claim = lumora::platform::claim_instance(argv[1], [] {});
  LocalFree(argv);
  if (!claim) return 4;
  return *claim ? 1 : 2;
}
