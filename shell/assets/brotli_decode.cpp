/*
 * Unpacks one complete Brotli stream held in memory, collecting the output in 64 KiB pieces until
 * the decoder stops asking for room.
 */
#include <brotli/decode.h>

#include "shell/assets/serve.hpp"

namespace lumora::assets {

std::optional<std::string> brotli_decode(std::string_view packed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  size_t avail_in = packed.size();
  auto next_in = reinterpret_cast<const uint8_t*>(packed.data());
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t buf[64 * 1024];
    size_t avail_out = sizeof buf;
    uint8_t* next_out = buf;
    r = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
  }
  BrotliDecoderDestroyInstance(state);
  // Input that is empty or cut short ends as NEEDS_MORE_INPUT, so it fails here and the partial
  // output is dropped.
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace lumora::assets
