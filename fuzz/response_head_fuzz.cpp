// Response header blocks as libcurl hands them over: the input cut into lines, each fed with
// its line ending; every finished block read as the engine reads it.
#include "fuzz/fuzz_input.hpp"
#include "shell/fetch/response_head.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::fetch;
  std::string_view in = lumora::fuzz::text(data, size);
  HeaderBlock block;
  while (!in.empty()) {
    auto nl = in.find('\n');
    std::string_view line = in.substr(0, nl == std::string_view::npos ? in.size() : nl + 1);
    in.remove_prefix(line.size());
    if (!block.feed(line)) continue;
    (void)block.location();
    (void)is_redirect(block.status());
    for (const auto& [name, value] : block.headers()) (void)valid_utf8(value);
  }
  return 0;
}
