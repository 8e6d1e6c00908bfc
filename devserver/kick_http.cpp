#include "kick_http.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <memory>
#include <thread>

#include "http_common.hpp"
#include "kick_pages.hpp"
#include "kick_tokens.hpp"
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
  static constexpr double kHeadStart = 60;

  // Uses the steady clock, so a change of the system time cannot move the playlist backwards. Five
  // seconds after construction this answers 65.
  double seconds() const {
    return kHeadStart +
           std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  }

 private:
  // Set once at construction and kept by copies, so moving the clock into a handler or copying
  // that handler does not restart the broadcast.
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};
std::int64_t unix_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
std::int64_t unix_s() { return unix_ms() / 1000; }

// A body sent no faster than `kbps` (0: as fast as the connection goes), as a link of that
// bandwidth would deliver it; the connection's thread waits between chunks.
void send_at_rate(Response& res, std::string bytes, const char* type, std::int64_t kbps) {
  if (kbps <= 0) return res.set_content(bytes, type);
  auto body = std::make_shared<std::string>(std::move(bytes));
  res.set_content_provider(
      body->size(), type, [body, kbps](size_t offset, size_t length, httplib::DataSink& sink) {
        constexpr size_t kChunk = 4096;
        const size_t n = std::min(length, kChunk);
        std::this_thread::sleep_for(
            std::chrono::microseconds(static_cast<std::int64_t>(n) * 8 * 1000 / kbps));
        return sink.write(body->data() + offset, n);
      });
}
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

void RequestCounter::count_master(const std::string& slug) {
  std::lock_guard l(mutex_);
  bump(masters_, slug);
}

json RequestCounter::snapshot() {
  std::lock_guard l(mutex_);
  return json{{"channels", counts_}, {"segments", segments_}, {"masters", masters_}};
}

void mount_kick(httplib::Server& server, Club& club, const HlsMedia* media, RequestCounter& counter,
                const KickOptions& options) {
  configure_server(server);
  const std::string origin = club.settings().kick_origin;
  const auto opts = std::make_shared<const KickOptions>(options);
  const auto tokens = std::make_shared<const PlaybackTokens>(options.token_key);

  server.Options(R"(/.*)", [](const Request&, Response& res) {
    open_cors(res);
    res.set_header("Access-Control-Allow-Methods", "GET, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Accept, Content-Type");
    res.status = 204;
  });

  server.Get(R"(/api/v2/channels/(.+))", [&club, &counter, origin, opts, tokens](const Request& req,
                                                                                 Response& res) {
    open_cors(res);
    const std::string slug = req.matches[1];  // the path arrives percent-decoded
    counter.count(slug);
    auto channel = club.plays_elsewhere(slug) ? std::nullopt : club.channel(slug);
    if (!channel) {
      res.status = 404;
      res.set_content(R"({"message":"Channel not found"})", "application/json");
      return;
    }
    // As the real record: the playback address stays while the channel is offline (liveness
    // is the livestream's), and carries a token that expires a while after this answer.
    json livestream = nullptr;
    if (channel->live && !opts->has(slug, StreamShape::kOffline)) {
      livestream = json{
          {"session_title", channel->title}, {"viewer_count", channel->viewers}, {"is_live", true}};
    }
    std::string playback = origin + "/hls/" + channel->slug + "/master.m3u8";
    if (opts->token_lifetime_seconds > 0)
      playback += "?token=" +
                  tokens->mint(channel->slug, "master", unix_s() + opts->token_lifetime_seconds);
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
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), bytes);
    open_cors(res);
    if (ec != std::errc{} || end != n.data() + n.size() || bytes > kMaxBytes) {
      res.status = 400;
      res.set_content("bytes must be a number up to 67108864\n", "text/plain");
      return;
    }
    std::string body(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) body[i] = static_cast<char>(i * 131 % 251);
    res.set_header("Cache-Control", "no-store");
    res.set_content(body, "application/octet-stream");
  });

  const BroadcastClock clock;
  const std::int64_t epoch_ms = unix_ms() - std::llround(clock.seconds() * 1000);

  // Kick's own view of the channel: a channel Kick calls offline has no stream, whatever the club
  // says.
  auto streaming = [&club, opts](const std::string& slug) {
    auto channel = club.channel(slug);
    return channel && channel->live && !opts->has(slug, StreamShape::kOffline);
  };
  auto offline = [](Response& res) {
    res.status = 404;
    res.set_content("channel offline\n", "text/plain");
  };
  // A refused token answers as IVS does: 403 with a JSON list of errors.
  auto refused = [](Response& res, TokenCheck why) {
    res.status = 403;
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::string(R"([{"type":"error","error":")") +
                        (why == TokenCheck::kExpired ? "token expired" : "bad token") +
                        R"(","error_code":"unauthorized_entity"}])",
                    "application/json");
  };

  server.Get(R"(/hls/([a-z0-9_-]+)/master\.m3u8)", [media, opts, tokens, streaming, offline,
                                                    refused,
                                                    &counter](const Request& req, Response& res) {
    open_cors(res);
    const std::string slug = req.matches[1];
    counter.count_master(slug);
    if (!streaming(slug)) return offline(res);
    // Addresses without a token (the embed page's, the feed's) open the stream as a public
    // channel's do; one with a token is held to it.
    if (req.has_param("token")) {
      const auto check = tokens->check(req.get_param_value("token"), slug, "master", unix_s());
      if (check != TokenCheck::kValid) return refused(res, check);
    }
    if (!media) return send_json(res, api_error(503, "no HLS fixture loaded"));
    res.set_header("Cache-Control", "no-cache");
    if (opts->has(slug, StreamShape::kUnparsable))
      return res.set_content("<!doctype html><title>Service Unavailable</title>", "text/html");
    std::vector<std::string> uris;
    const std::string scope =
        opts->variant_lifetime_seconds > 0
            ? "v/" + tokens->mint(slug, "variant", unix_s() + opts->variant_lifetime_seconds) + "/"
            : "";
    for (const auto& v : media->variants) uris.push_back(scope + v.dir + "/live.m3u8");
    const MasterShape shape{.ivs = !opts->has(slug, StreamShape::kPlain),
                            .codecs = !opts->has(slug, StreamShape::kNoCodecs),
                            .zero_bandwidth = opts->has(slug, StreamShape::kZeroBandwidth)};
    res.set_content(live_master_playlist(media->variants, uris, shape),
                    "application/vnd.apple.mpegurl");
  });

  // Variant playlists and segments, at a signed variant address (v/<token>/...) or at the plain
  // one that tools and tests read.
  auto variant_open = [tokens, refused](const Request& req, Response& res,
                                        const std::string& slug) {
    if (req.matches.size() < 5 || req.matches[2].length() == 0) return true;
    const auto check = tokens->check(req.matches[3].str(), slug, "variant", unix_s());
    if (check == TokenCheck::kValid) return true;
    refused(res, check);
    return false;
  };
  const std::string variant = R"(/hls/([a-z0-9_-]+)/(v/([A-Za-z0-9_.-]+)/)?([A-Za-z0-9_-]+))";

  server.Get(variant + R"(/live\.m3u8)", [media, opts, clock, epoch_ms, streaming, offline,
                                          variant_open](const Request& req, Response& res) {
    open_cors(res);
    const std::string slug = req.matches[1];
    if (!streaming(slug)) return offline(res);
    if (!variant_open(req, res, slug)) return;
    const Variant* v = media ? media->variant(req.matches[4]) : nullptr;
    if (!v) return send_json(res, api_error(404, "no such variant"));
    res.set_header("Cache-Control", "no-cache");
    const MediaShape shape{.ivs = !opts->has(slug, StreamShape::kPlain),
                           .event_ended = opts->has(slug, StreamShape::kEventEnded),
                           .epoch_ms = epoch_ms};
    res.set_content(
        live_media_playlist(v->clip, clock.seconds(), kLiveWindow,
                            segments_between_breaks(v->clip, opts->break_seconds), shape),
        "application/vnd.apple.mpegurl");
  });
  server.Get(variant + R"(/([0-9]{1,18})\.ts)", [media, &counter, opts, clock, variant_open](
                                                    const Request& req, Response& res) {
    open_cors(res);
    const std::string slug = req.matches[1];
    if (!variant_open(req, res, slug)) return;
    counter.count_segment(slug);
    const Variant* v = media ? media->variant(req.matches[4]) : nullptr;
    std::uint64_t index = 0;
    const std::string digits = req.matches[5];
    std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (!v) return send_json(res, api_error(404, "no such variant"));
    const auto& seg = clip_segment_for(v->clip, index);
    std::string bytes = media->files.at(v->dir + "/" + seg.file);
    shift_ts_timestamps(
        bytes, broadcast_shift_90khz(v->clip, index,
                                     segments_between_breaks(v->clip, opts->break_seconds)));
    res.set_header("Cache-Control", "max-age=60");
    send_at_rate(res, std::move(bytes), "video/mp2t",
                 opts->bandwidth.kbps_at(clock.seconds() - BroadcastClock::kHeadStart));
  });

  server.Get(R"(/avatars/([a-z0-9_-]+)\.svg)", [](const Request& req, Response& res) {
    res.set_header("Cache-Control", "max-age=3600");
    res.set_content(avatar_svg(req.matches[1]), "image/svg+xml");
  });

  server.Get(R"(/embed/([a-z0-9_-]+))", [&club, origin](const Request& req, Response& res) {
    const std::string slug = req.matches[1];
    auto channel = club.channel(slug);
    if (!channel) return send_html(res, 404, embed_page(slug, "", false, true));
    const bool muted = req.get_param_value("muted") != "false";
    send_html(res, 200,
              embed_page(slug, origin + "/hls/" + slug + "/master.m3u8", channel->live, muted));
  });

  // The linking flow's sign-in page; the state ties it to the club member who started it.
  server.Get("/oauth/authorize", [](const Request& req, Response& res) {
    res.set_header("X-Frame-Options", "DENY");
    send_html(res, 200, signin_page(req.get_param_value("state"), ""));
  });
  server.Post("/oauth/authorize", [&club](const Request& req, Response& res) {
    res.set_header("X-Frame-Options", "DENY");
    const std::string state = req.get_param_value("state");
    auto reply = club.kick_finish_link(state, req.get_param_value("username"));
    if (reply.status != 200)
      return send_html(res, reply.status, signin_page(state, reply.body.value("error", "")));
    send_html(res, 200, linked_page(reply.body.value("slug", "")));
  });

  server.Get(R"(/([a-z0-9_-]{1,25}))", [&club](const Request& req, Response& res) {
    auto channel = club.channel(req.matches[1]);
    if (!channel)
      return send_html(res, 404, channel_page(req.matches[1], req.matches[1], "", false));
    send_html(res, 200,
              channel_page(channel->slug, channel->display_name, channel->title, channel->live));
  });
}

}  // namespace lumora::devserver
