#pragma once
#include <httplib.h>

#include <map>
#include <mutex>
#include <string>

#include "club.hpp"
#include "hls_media.hpp"
#include "kick_options.hpp"

namespace lumora::devserver {

// Channel-API requests per slug, so tests can count the client's resolver traffic. Slugs come
// from any request, so only the first kMaxSlugs get counters of their own; the rest count
// together under kOtherSlugs.
class RequestCounter {
 public:
  static constexpr size_t kMaxSlugs = 1000;
  static constexpr const char* kOtherSlugs = "*";

  void count(const std::string& slug);
  // Media segments served per channel: a player that plays keeps asking for new ones.
  void count_segment(const std::string& slug);
  // Master playlists asked for per channel, answered or refused: one per player started.
  void count_master(const std::string& slug);
  json snapshot();

 private:
  std::mutex mutex_;
  std::map<std::string, std::int64_t> counts_;
  std::map<std::string, std::int64_t> segments_;
  std::map<std::string, std::int64_t> masters_;
};

// Routes of the Kick stand-in: channel API, live HLS, embed and channel pages, avatars and the
// sign-in page that links a club account. `options` say how the streams are served (see
// KickOptions and the server's --help).
void mount_kick(httplib::Server& server, Club& club, const HlsMedia* media, RequestCounter& counter,
                const KickOptions& options);

}  // namespace lumora::devserver
