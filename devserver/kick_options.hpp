#pragma once
// How the Kick stand-in serves its streams: the shapes real channels show (set per channel),
// token lifetimes, broadcast restarts and a bandwidth that changes. Parsed from `serve`'s
// switches; every parser answers the message to show for a bad value.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "result.hpp"

namespace lumora::devserver {

enum class StreamShape {
  kPlain,          // no IVS tags: a bare master and media playlists
  kEventEnded,     // an EVENT playlist from the broadcast's start that ends with #EXT-X-ENDLIST
  kOffline,        // Kick says offline: no livestream in the record, a 404 master
  kNoCodecs,       // a master without CODECS
  kZeroBandwidth,  // a master whose variants declare BANDWIDTH=0
  kUnparsable,     // a master that is not a playlist
};

struct Bandwidth {
  std::int64_t low_kbps = 0;  // 0: as fast as the connection goes
  std::int64_t high_kbps = 0;
  double period_seconds = 0;  // 0: always low_kbps
  // The rate at `seconds` since the server started: low first, then high, by turns.
  std::int64_t kbps_at(double seconds) const;
};

struct KickOptions {
  double break_seconds = 0;
  std::int64_t token_lifetime_seconds = 600;     // 0: addresses without tokens
  std::int64_t variant_lifetime_seconds = 3600;  // 0: variant addresses without tokens
  std::map<std::string, std::set<StreamShape>> shapes;
  Bandwidth bandwidth;
  std::string token_key;

  bool has(const std::string& slug, StreamShape shape) const;
};

// "slug=shape[+shape...],..." with the shape names of --help.
Result<std::map<std::string, std::set<StreamShape>>> parse_shapes(const std::string& text);
// "KBPS" or "LOW:HIGH:SECONDS".
Result<Bandwidth> parse_bandwidth(const std::string& text);
// Whole seconds from 0 to a day; 0 turns the tokens off.
Result<std::int64_t> parse_lifetime(const std::string& text, const std::string& what);

}  // namespace lumora::devserver
