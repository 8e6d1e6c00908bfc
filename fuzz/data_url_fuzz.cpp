// A data: URL from the page's native fetch.
#include "fuzz/fuzz_input.hpp"
#include "shell/fetch/data_url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)lumora::fetch::decode_data_url(lumora::fuzz::text(data, size));
  return 0;
}
