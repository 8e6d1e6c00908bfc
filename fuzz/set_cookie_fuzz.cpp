// Set-Cookie headers as a hostile site sends them, through the jar's record and into the file:
// whatever is kept must be written and read back.
#include <cstdlib>

#include "fuzz/fuzz_input.hpp"
#include "shell/fetch/cookie_date.hpp"
#include "shell/fetch/cookie_store.hpp"
#include "shell/fetch/set_cookie.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::fetch;
  constexpr std::int64_t kNow = 1'700'000'000;
  std::string_view in = lumora::fuzz::text(data, size);
  (void)parse_cookie_date(in);
  CookieStore store({4, 8, 4096});
  // Each line one header, answered by one of two hosts.
  std::size_t start = 0;
  for (int i = 0; start <= in.size(); ++i) {
    auto end = in.find('\n', start);
    std::string_view line = in.substr(start, end == std::string_view::npos ? end : end - start);
    const char* host = i % 2 ? "kick.example" : "www.kick.example";
    if (auto c = parse_set_cookie(line, host, "/api/v2/channels/x", kNow)) {
      if (c->expires != 0 && c->expires > kNow + kMaxCookieLifetime) std::abort();
      store.put(std::move(*c), kNow);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  auto kept = store.persistent(kNow);
  auto back = parse_cookie_file(cookie_file_text(kept, kNow), kNow);
  if (!back || back->size() != kept.size()) std::abort();
  return 0;
}
