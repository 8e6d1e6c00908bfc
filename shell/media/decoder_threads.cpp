#include "shell/media/decoder_threads.hpp"

namespace lumora::media {

std::optional<int> decoder_threads(std::string_view factory_name) {
  // libav's decoders (avdec_h264, avdec_aac, ...): only the video ones have threads to set.
  if (factory_name.starts_with("avdec_")) return 1;
  return std::nullopt;
}

}  // namespace lumora::media
