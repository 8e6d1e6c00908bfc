#pragma once
// Signed playback tokens, as the real channel interface hands out: a JWT (HS256) naming the
// channel and what it opens, with an expiry. The master's address carries one in its query;
// each variant address carries its own in its path, so the segments under it share it.
#include <cstdint>
#include <string>
#include <string_view>

#include "result.hpp"

namespace lumora::devserver {

enum class TokenCheck { kValid, kExpired, kForged };

class PlaybackTokens {
 public:
  explicit PlaybackTokens(std::string key) : key_(std::move(key)) {}

  // A token for `channel`'s `scope` ("master" or "variant") valid until `exp` (Unix seconds).
  std::string mint(std::string_view channel, std::string_view scope, std::int64_t exp) const;
  // Forged: not ours, or not for this channel and scope; expired: ours, at or after `exp`.
  TokenCheck check(std::string_view token, std::string_view channel, std::string_view scope,
                   std::int64_t now) const;

 private:
  std::string key_;
};

// The signing key kept in `data_dir` (made once, readable by its owner only), so that the
// addresses handed out before a restart of the server still open their streams after it.
Result<std::string> load_token_key(const std::string& data_dir);

}  // namespace lumora::devserver
