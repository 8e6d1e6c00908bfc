/*
 * Loads an HLS clip from disk into memory, following the master playlist to each variant's
 * playlist and from there to its segments. Loading stops at the first file or playlist that fails,
 * so a caller gets a complete set or an error.
 */
#include "hls_media.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumora::devserver {

namespace {
Result<std::string> slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

// The pointer refers into `variants`, so it is valid only while that vector is unchanged; null
// means that the directory is unknown.
const Variant* HlsMedia::variant(const std::string& dir) const {
  for (const auto& v : variants)
    if (v.dir == dir) return &v;
  return nullptr;
}

Result<HlsMedia> load_hls_media(const std::string& dir) {
  namespace fs = std::filesystem;
  auto master = slurp(fs::path(dir) / "master.m3u8");
  if (!master) return fail(master.error());
  HlsMedia media;
  for (auto& [inf, uri] : parse_master_playlist(*master)) {
    const fs::path rel(uri);
    // The parent directory becomes the variant's name: "720p/index.m3u8" gives "720p". A bare file
    // name has none and is refused.
    if (rel.is_absolute() || uri.find("..") != std::string::npos || !rel.has_parent_path())
      return fail("unexpected variant address " + uri);
    auto text = slurp(fs::path(dir) / rel);
    if (!text) return fail(text.error());
    auto clip = parse_media_playlist(*text);
    if (!clip) return fail(uri + ": " + clip.error());
    Variant v{inf, rel.parent_path().string(), *clip};
    for (const auto& seg : v.clip.segments) {
      auto bytes = slurp(fs::path(dir) / v.dir / seg.file);
      if (!bytes) return fail(bytes.error());
      media.files[v.dir + "/" + seg.file] = std::move(*bytes);
    }
    media.variants.push_back(std::move(v));
  }
  if (media.variants.empty()) return fail("master playlist lists no variants");
  return media;
}

}  // namespace lumora::devserver
