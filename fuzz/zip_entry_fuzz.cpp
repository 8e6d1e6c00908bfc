// A ZIP entry's name and attributes as an archive states them: which may be extracted, where.
#include <cstring>

#include "fuzz/fuzz_input.hpp"
#include "shell/updater/zip_entry_rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::uint32_t attributes = 0;
  std::memcpy(&attributes, data + 1, 4);
  (void)lumora::updater::is_link_entry(data[0], attributes);
  (void)lumora::updater::entry_path(lumora::fuzz::text(data + 5, size - 5));
  return 0;
}
