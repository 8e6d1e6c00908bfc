#pragma once
// What every fuzz target shares: the libFuzzer entry point's signature and a view of its input.
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace lumora::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at its first n newlines into n + 1 fields; missing fields are empty.
template <std::size_t N>
void split_lines(std::string_view in, std::string_view (&out)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    auto nl = i + 1 < N ? in.find('\n') : std::string_view::npos;
    out[i] = in.substr(0, nl);
    in = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
  }
}

}  // namespace lumora::fuzz
