#pragma once
// data: URLs, decoded locally into a media type and bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/result.hpp"

namespace lumora::fetch {

struct DataUrl {
  std::string media_type;
  std::vector<std::uint8_t> bytes;
};

// Fails with "failed to process data url" (malformed) or "failed to decode data url into
// bytes" (bad Base64).
Result<DataUrl> decode_data_url(std::string_view url);

}  // namespace lumora::fetch
