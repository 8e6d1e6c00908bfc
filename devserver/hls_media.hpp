#pragma once
// The HLS fixture, loaded once into memory: variants, their clip playlists and segment bytes.
#include <map>
#include <string>
#include <vector>

#include "hls_playlist.hpp"
#include "result.hpp"

namespace lumora::devserver {

struct HlsMedia {
  std::vector<Variant> variants;
  std::map<std::string, std::string> files;  // "<dir>/<file>" -> bytes

  const Variant* variant(const std::string& dir) const;
};

// Reads master.m3u8 and each variant's playlist and segments from `dir`.
Result<HlsMedia> load_hls_media(const std::string& dir);

}  // namespace lumora::devserver
