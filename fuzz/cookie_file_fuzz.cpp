// The ".cookies" file as found on disk, and each cookie through the Netscape line form that
// the cookie engine imports: what is written back must read back.
#include <cstdlib>

#include "fuzz/fuzz_input.hpp"
#include "shell/fetch/cookie_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::fetch;
  std::string_view in = lumora::fuzz::text(data, size);
  (void)parse_netscape_line(in);
  (void)parse_rfc3339(in);
  auto cookies = parse_cookie_file(in, 1'700'000'000);
  if (!cookies) return 0;
  for (const Cookie& c : *cookies) (void)parse_netscape_line(netscape_line(c));
  if (!parse_cookie_file(cookie_file_text(*cookies, 1'700'000'000), 1'700'000'000)) std::abort();
  return 0;
}
