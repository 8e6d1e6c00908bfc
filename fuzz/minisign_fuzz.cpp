// minisign key and signature text as the build and the manifest carry them: three lines, the
// public key (Base64), the signature (Base64) and the signed bytes.
#include <sodium.h>

#include <cstdlib>

#include "fuzz/fuzz_input.hpp"
#include "shell/updater/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
  std::string_view field[3];
  lumora::fuzz::split_lines(lumora::fuzz::text(data, size), field);
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(field[2].data()), field[2].size());
  (void)lumora::updater::verify_minisign(field[0], field[1], bytes);
  return 0;
}
