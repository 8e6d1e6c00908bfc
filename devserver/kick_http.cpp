/*
 * Registers the routes of a simulated streaming site on one server: a channel API, live playlists
 * and segments, and HTML pages. A player goes from the channel record's playback URL to the master
 * playlist, then to a variant's live playlist, then to numbered segments. No viewer has state of
 * its own: playlists follow from one shared clock and segments from their index, and both use the
 * same restart interval so that marked breaks and timestamp jumps agree. Handlers run on many
 * threads and share the club, the loaded media and a mutex-guarded request counter.
 */
#include "kick_http.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

#include "http_common.hpp"
#include "kick_pages.hpp"
#include "ts_timestamps.hpp"

namespace lumora::devserver {

namespace {
using httplib::Request;
using httplib::Response;

// The clock's 60 s head start covers five segments as long as they average 12 s or less; longer
// segments or a larger window need a longer head start.
constexpr int kLiveWindow = 5;

// Without this header a browser hides the answer from a page of another origin. The wildcard works
// only for requests sent without credentials.
void open_cors(Response& res) { res.set_header("Access-Control-Allow-Origin", "*"); }

void send_html(Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(html, "text/html; charset=utf-8");
}

// The stand-in's broadcast clock: every stream began a minute before the server started, so a
// player finds a full window at once, and sequence numbers stay as small as a real broadcast's
// (counted from the Unix epoch they ran to hundreds of millions, which WebKit's players choke on).
class BroadcastClock {
 public:
  // Uses the steady clock, so a change of the system time cannot move the playlist backwards. Five
  // seconds after construction this answers 65.
  double seconds() const {
    return kHeadStart +
           std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  }

 private:
  static constexpr double kHeadStart = 60;
  // Set once at construction and kept by copies, so moving the clock into a handler or copying
  // that handler does not restart the broadcast.
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};
}  // namespace

namespace {
// The caller must hold the counter's mutex. Once a map has 1000 entries, known slugs still count
// separately and a new one goes to the shared entry, so a map never exceeds 1001 entries.
void bump(std::map<std::string, std::int64_t>& counts, const std::string& slug) {
  if (auto it = counts.find(slug); it != counts.end()) {
    ++it->second;
  } else if (counts.size() < RequestCounter::kMaxSlugs) {
    counts.emplace(slug, 1);
  } else {
    // The first overflow creates this entry at zero before the increment.
    ++counts[RequestCounter::kOtherSlugs];
  }
}
}  // namespace

void RequestCounter::count(const std::string& slug) {
  std::lock_guard l(mutex_);
  bump(counts_, slug);
}

// Kept in a map apart from the API counts, so segment traffic neither mixes with resolver traffic
// nor uses up its slug limit.
void RequestCounter::count_segment(const std::string& slug) {
  std::lock_guard l(mutex_);
  bump(segments_, slug);
}

// Copies both maps under one lock, so the two halves of the answer describe the same moment.
json RequestCounter::snapshot() {
  std::lock_guard l(mutex_);
  return json{{"channels", counts_}, {"segments", segments_}};
}

// The handlers keep references to club and counter and the raw media pointer, so all three must
// live until the server has stopped. A null media is allowed: the pages and the channel API still
// work, while the playlist and segment routes answer with an error.
void mount_kick(httplib::Server& server, Club& club, const HlsMedia* media, RequestCounter& counter,
                double break_seconds) {
  configure_server(server);
  const std::string origin = club.settings().kick_origin;

  // Answers the preflight a browser sends before some cross-origin requests; 204 means there is no
  // body.
  server.Options(R"(/.*)", [](const Request&, Response& res) {
    open_cors(res);
    res.set_header("Access-Control-Allow-Methods", "GET, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Accept, Content-Type");
    res.status = 204;
  });

  // The pattern takes any characters, slashes included, so an odd slug still gets this route's
  // JSON 404. The request is counted before the lookup, so unknown channels show up in the counts
  // too.
  server.Get(R"(/api/v2/channels/(.+))", [&club, &counter, origin](const Request& req,
                                                                   Response& res) {
    open_cors(res);
    const std::string slug = req.matches[1];  // the path arrives percent-decoded
    counter.count(slug);
    auto channel = club.channel(slug);
    if (!channel) {
      res.status = 404;
      res.set_content(R"({"message":"Channel not found"})", "application/json");
      return;
    }
    // An offline channel keeps both as explicit JSON nulls, so the keys are present either way. A
    // live one gets an absolute URL that leads to the master playlist route below.
    json livestream = nullptr, playback = nullptr;
    if (channel->live) {
      livestream = json{
          {"session_title", channel->title}, {"viewer_count", channel->viewers}, {"is_live", true}};
      playback = origin + "/hls/" + channel->slug + "/master.m3u8";
    }
    json record{
        {"slug", channel->slug},
        {"user",
         {{"username", channel->display_name}, {"profile_pic", club.avatar_for(channel->slug)}}},
        {"livestream", livestream},
        {"playback_url", playback}};
    res.set_content(record.dump(), "application/json");
  });

  server.Get("/_devserver/requests", [&counter](const Request&, Response& res) {
    res.set_content(counter.snapshot().dump(), "application/json");
  });

  // A 302 to `to` that also sets the cookie `cookie` (default "hop"): lets tests check that
  // the client follows redirects only within the Kick host and keeps no other host's cookie.
  server.Get("/_devserver/redirect", [](const Request& req, Response& res) {
    std::string cookie = req.has_param("cookie") ? req.get_param_value("cookie") : "hop";
    // The name is pasted into a header, where a semicolon or space would change the cookie's
    // meaning, so anything but letters, digits and underscores falls back to the default.
    if (!std::all_of(cookie.begin(), cookie.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '_'; })) {
      cookie = "hop";
    }
    res.status = 302;
    res.set_header("Location", req.get_param_value("to"));
    res.set_header("Set-Cookie", cookie + "=1; Max-Age=3600; Path=/; Secure");
  });

  // N bytes of a fixed pattern, for throughput measurements from the page; capped so that a
  // stray request cannot make the server allocate without bound.
  server.Get("/_devserver/blob", [](const Request& req, Response& res) {
    constexpr std::size_t kMaxBytes = 64u << 20;
    std::size_t bytes = 0;
    const std::string n = req.get_param_value("bytes");
    // Empty text, a minus sign and a number too large for size_t all set ec, and the end check
    // catches trailing characters: "12x" stops at the x. The CORS header is set before the check
    // so that a page can read the 400 as well.
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), bytes);
    open_cors(res);
    if (ec != std::errc{} || end != n.data() + n.size() || bytes > kMaxBytes) {
      res.status = 400;
      res.set_content("bytes must be a number up to 67108864\n", "text/plain");
      return;
    }
    std::string body(bytes, '\0');
    // 251 is prime, so the pattern passes through 251 different values before it repeats: 0, 131,
    // 11 (262 - 251), 142 and so on.
    for (std::size_t i = 0; i < bytes; ++i) body[i] = static_cast<char>(i * 131 % 251);
    res.set_header("Cache-Control", "no-store");
    res.set_content(body, "application/octet-stream");
  });

  // On false the response is already filled in, so the caller must return at once. The CORS header
  // is set in both cases, which lets a player's page read the 404.
  auto live_channel = [&club](const std::string& slug, Response& res) {
    open_cors(res);
    auto channel = club.channel(slug);
    if (!channel || !channel->live) {
      res.status = 404;
      res.set_content("channel offline\n", "text/plain");
      return false;
    }
    return true;
  };

  server.Get(R"(/hls/([a-z0-9_-]+)/master\.m3u8)", [media, live_channel](const Request& req,
                                                                         Response& res) {
    if (!live_channel(req.matches[1], res)) return;
    if (!media) return send_json(res, api_error(503, "no HLS fixture loaded"));
    res.set_header("Cache-Control", "no-cache");
    res.set_content(live_master_playlist(media->variants), "application/vnd.apple.mpegurl");
  });
  // The clock is created when the route is registered and serves every channel and variant, so all
  // viewers see the same point of the broadcast.
  server.Get(R"(/hls/([a-z0-9_-]+)/([A-Za-z0-9_-]+)/live\.m3u8)",
             [media, live_channel, break_seconds, clock = BroadcastClock{}](const Request& req,
                                                                            Response& res) {
               if (!live_channel(req.matches[1], res)) return;
               // Missing media and an unknown variant both end as a null pointer here, and so as
               // the same 404.
               const Variant* v = media ? media->variant(req.matches[2]) : nullptr;
               if (!v) return send_json(res, api_error(404, "no such variant"));
               res.set_header("Cache-Control", "no-cache");
               // The break interval must be computed from the same clip and seconds as in the
               // segment route; otherwise the marked discontinuities would fall on other segments
               // than the timestamp jumps.
               res.set_content(live_media_playlist(v->clip, clock.seconds(), kLiveWindow,
                                                   segments_between_breaks(v->clip, break_seconds)),
                               "application/vnd.apple.mpegurl");
             });
  // At most 18 digits always fit in 64 bits, so the conversion below cannot overflow and its
  // result needs no check. The live flag is not consulted, so a player can still fetch segments
  // that were listed before the channel went offline.
  server.Get(R"(/hls/([a-z0-9_-]+)/([A-Za-z0-9_-]+)/([0-9]{1,18})\.ts)",
             [media, &counter, break_seconds](const Request& req, Response& res) {
               open_cors(res);
               counter.count_segment(req.matches[1]);
               const Variant* v = media ? media->variant(req.matches[2]) : nullptr;
               std::uint64_t index = 0;
               const std::string digits = req.matches[3];
               std::from_chars(digits.data(), digits.data() + digits.size(), index);
               if (!v) return send_json(res, api_error(404, "no such variant"));
               const auto& seg = clip_segment_for(v->clip, index);
               // A copy, because the shift rewrites the bytes in place and the loaded file serves
               // later loops and other viewers. A file missing from the map throws, which the
               // exception handler turns into a 500.
               std::string bytes = media->files.at(v->dir + "/" + seg.file);
               // Without breaks, a 30 s clip of three segments moves index 4, in the second loop,
               // by 30 * 90000 = 2700000 ticks, so its timestamps carry on from the first loop.
               shift_ts_timestamps(
                   bytes, broadcast_shift_90khz(v->clip, index,
                                                segments_between_breaks(v->clip, break_seconds)));
               res.set_header("Cache-Control", "max-age=60");
               res.set_content(bytes, "video/mp2t");
             });

  server.Get(R"(/avatars/([a-z0-9_-]+)\.svg)", [](const Request& req, Response& res) {
    res.set_header("Cache-Control", "max-age=3600");
    res.set_content(avatar_svg(req.matches[1]), "image/svg+xml");
  });

  server.Get(R"(/embed/([a-z0-9_-]+))", [&club, origin](const Request& req, Response& res) {
    const std::string slug = req.matches[1];
    auto channel = club.channel(slug);
    if (!channel) return send_html(res, 404, embed_page(slug, "", false, true));
    // Muted unless the parameter is exactly "false", since browsers commonly block autoplay with
    // sound.
    const bool muted = req.get_param_value("muted") != "false";
    send_html(res, 200,
              embed_page(slug, origin + "/hls/" + slug + "/master.m3u8", channel->live, muted));
  });

  // The linking flow's sign-in page; the state ties it to the club member who started it.
  server.Get("/oauth/authorize", [](const Request& req, Response& res) {
    res.set_header("X-Frame-Options", "DENY");
    send_html(res, 200, signin_page(req.get_param_value("state"), ""));
  });
  // A refused link shows the form again with the same state and the error text, so the member can
  // try another channel name without starting over.
  server.Post("/oauth/authorize", [&club](const Request& req, Response& res) {
    res.set_header("X-Frame-Options", "DENY");
    const std::string state = req.get_param_value("state");
    auto reply = club.kick_finish_link(state, req.get_param_value("username"));
    if (reply.status != 200)
      return send_html(res, reply.status, signin_page(state, reply.body.value("error", "")));
    send_html(res, 200, linked_page(reply.body.value("slug", "")));
  });

  // Takes a single path segment only, so it cannot shadow the routes above, which all have at
  // least two. An unknown channel gets an offline page under its slug, with a 404.
  server.Get(R"(/([a-z0-9_-]{1,25}))", [&club](const Request& req, Response& res) {
    auto channel = club.channel(req.matches[1]);
    if (!channel)
      return send_html(res, 404, channel_page(req.matches[1], req.matches[1], "", false));
    send_html(res, 200,
              channel_page(channel->slug, channel->display_name, channel->title, channel->live));
  });
}

}  // namespace lumora::devserver
