/*
 * Exposes the club's operations as HTTP routes, together with two event streams and the update
 * downloads. A request first gets its CORS headers and the body check, then reaches a handler that
 * resolves the bearer token to a member, parses the body if asked and sends the operation's
 * ApiReply as JSON. The streams take their token from the query and keep their state in a
 * FeedStream, which waits on the hub and writes the record again when it differs. Handlers hold
 * references to the club and the hub, so both must outlive the server's use of them.
 */
#include "club_http.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "http_common.hpp"

namespace lumora::devserver {

namespace {
using httplib::Request;
using httplib::Response;

// The client's app-local origins (WebKitGTK's, WebView2's) and the page's development origin.
constexpr std::array<std::string_view, 3> kAllowedOrigins = {
    "lumora://app", "http://lumora.localhost", "http://localhost:5173"};
constexpr auto kKeepAlive = std::chrono::seconds(15);
constexpr auto kRefresh = std::chrono::seconds(30);

// An origin must match a listed one exactly and is echoed back; others get no allow header, so
// browsers keep the reply from their pages.
void apply_cors(const Request& req, Response& res) {
  const std::string origin = req.get_header_value("Origin");
  for (auto allowed : kAllowedOrigins) {
    if (origin == allowed) {
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
      res.set_header("Access-Control-Max-Age", "600");
    }
  }
  // Set for refused origins too, since the reply differs by origin and a cache must not hand one
  // origin's copy to another.
  res.set_header("Vary", "Origin");
}

// Takes the token after a scheme matched in any letter case, so "Bearer abc" and "bearer abc" both
// give "abc". A missing, different or bare scheme gives an empty string, which member_for_token
// refuses.
std::string bearer_token(const Request& req) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view prefix = "bearer ";
  if (header.size() <= prefix.size()) return {};
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(header[i])) != prefix[i]) return {};
  return header.substr(prefix.size());
}

using MemberOp =
    std::function<ApiReply(std::int64_t member, const std::string& token, const json& body)>;

// Wraps an operation so that it runs only with a valid session, and with the member id taken from
// that session. The token is checked before the body is parsed, so an unauthenticated request gets
// 401 whatever it sends. Where reads_body is set, a body that does not parse stops the request
// even if the operation ignores its content.
httplib::Server::Handler authed(Club& club, MemberOp op, bool reads_body) {
  return [&club, op = std::move(op), reads_body](const Request& req, Response& res) {
    const std::string token = bearer_token(req);
    auto member = club.member_for_token(token);
    if (!member) return send_json(res, api_error(401, "sessão inválida"));
    json body = json::object();
    if (reads_body) {
      auto parsed = parse_body(req, res);
      if (!parsed) return;
      body = std::move(*parsed);
    }
    send_json(res, op(*member, token, body));
  };
}

// For routes used before there is a session: the body is parsed but no token is looked at.
httplib::Server::Handler open_route(std::function<ApiReply(const json&)> op) {
  return [op = std::move(op)](const Request& req, Response& res) {
    auto body = parse_body(req, res);
    if (body) send_json(res, op(*body));
  };
}

// One server-sent-event stream: the whole record at connect, again on each change of the kind it
// shows and every kRefresh, a comment every kKeepAlive so idle connections stay open. The token
// is checked again when sessions end somewhere and at each refresh.
struct FeedStream {
  Club& club;
  FeedHub& hub;
  std::string token;
  unsigned shows;  // the ChangeKind its record depends on
  std::function<std::string()> record;
  FeedHub::Generations seen{};
  std::string last;
  bool started = false;
  std::chrono::steady_clock::time_point sent_at;

  // Called again and again by the content provider, each call doing one wait and at most one event
  // or comment. False means the stream is over.
  bool step(httplib::DataSink& sink) {
    auto write = [&](const std::string& text) { return sink.write(text.data(), text.size()); };
    if (!started) {
      started = true;
      // Taken before the record is read: a change landing between the two is then still newer than
      // `seen` and wakes the next wait. In the other order it could be missed until the refresh.
      seen = hub.generations();
      last = record();
      sent_at = std::chrono::steady_clock::now();
      // The retry field tells the browser's EventSource to reconnect 1000 ms after the stream
      // ends.
      return write("retry: 1000\n\n") && write("data: " + last + "\n\n");
    }
    const auto now = std::chrono::steady_clock::now();
    const auto due = sent_at + kRefresh;
    // Sleeps until the keep-alive or the refresh, whichever is nearer. After a send at 0 s an idle
    // stream writes a comment at about 15 s and the record at about 30 s; a wake at 20 s with an
    // unchanged record leaves 10 s to wait.
    auto wait = std::min<std::chrono::steady_clock::duration>(
        kKeepAlive, due > now ? due - now : std::chrono::seconds(0));
    const auto before = seen;
    // Session changes are waited for as well as the stream's own kind, so that a revoked token
    // ends the stream without waiting for the refresh.
    seen = hub.wait(before, shows | kSessionsChange,
                    std::chrono::duration_cast<std::chrono::milliseconds>(wait));
    if (hub.stopping() || !sink.is_writable()) return false;
    const bool refresh = std::chrono::steady_clock::now() >= due;
    const bool sessions_ended = FeedHub::moved(before, seen, kSessionsChange);
    if ((refresh || sessions_ended) && !club.member_for_token(token))
      return false;  // signed out elsewhere: the reconnect gets 401
    if (refresh || FeedHub::moved(before, seen, shows)) {
      std::string data = record();
      // A wake may concern something this member's record does not show, so an equal record is
      // sent only on a refresh. Leaving sent_at alone in that case keeps the refresh on time.
      if (data != last || refresh) {
        last = std::move(data);
        sent_at = std::chrono::steady_clock::now();
        return write("data: " + last + "\n\n");
      }
      return true;
    }
    // The token is still valid and nothing shown has moved, so nothing is written. Only a wait
    // that simply ran out reaches the keep-alive below.
    if (sessions_ended) return true;
    return write(": keep-alive\n\n");
  }
};

httplib::Server::Handler feed(Club& club, FeedHub& hub, bool live) {
  return [&club, &hub, live](const Request& req, Response& res) {
    // The token comes in the query because a browser's EventSource cannot set an Authorization
    // header.
    const std::string token = req.get_param_value("token");
    auto member = club.member_for_token(token);
    if (!member) return send_json(res, api_error(401, "sessão inválida"));
    // The swap record is bound to the member found at connect; dump() without an indent gives a
    // single line, as one data field needs.
    std::function<std::string()> record;
    if (live)
      record = [&hub] { return hub.live(); };
    else
      record = [&club, m = *member] { return club.swap_lists(m).dump(); };
    // Shared because the provider outlives this handler and is kept in a copyable std::function,
    // and each call must continue from the same state. The initializers follow the order of the
    // struct's fields.
    auto stream = std::make_shared<FeedStream>(FeedStream{
        club, hub, token, live ? kLiveChange : kSwapsChange, std::move(record), {}, {}, false, {}});
    res.set_header("Cache-Control", "no-store");
    // Asks an nginx proxy in front not to buffer, which would delay the events.
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider("text/event-stream",
                                     [stream](size_t, httplib::DataSink& sink) {
                                       if (stream->step(sink)) return true;
                                       // Ends the chunked response normally; returning false
                                       // instead would make httplib treat it as a failed transfer.
                                       sink.done();
                                       return true;
                                     });
  };
}

struct SlowPace {
  size_t piece;
  std::chrono::milliseconds pause;
};

// How a slowed release file is sent: 64 KiB pieces 20 ms apart, or, when `text` gives a rate in
// KiB per second (1 to 1048576), a tenth of that every 100 ms, so a client's progress moves
// smoothly however slow.
SlowPace slow_pace(const std::string& text) {
  // from_chars stops at the first non-digit, so a trailing newline does no harm, but leading white
  // space fails and gives the default pace, as do empty text and values out of range. "512" gives
  // pieces of 52428 bytes; the lowest rate, 1, still gives 102, so a transfer always advances.
  long kib_per_second = 0;
  const auto ec = std::from_chars(text.data(), text.data() + text.size(), kib_per_second).ec;
  if (ec != std::errc() || kib_per_second < 1 || kib_per_second > (1 << 20))
    return {64 * 1024, std::chrono::milliseconds(20)};
  return {static_cast<size_t>(kib_per_second) * 1024 / 10, std::chrono::milliseconds(100)};
}

// Loads the whole file into memory. False means it could not be opened, and `out` is then
// unchanged; an empty file succeeds with empty text, so an empty ".slow" file selects the default
// pace.
bool read_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}
}  // namespace

void mount_club(httplib::Server& server, Club& club, FeedHub& hub,
                const std::string& releases_dir) {
  configure_server(server);
  // Runs before route matching, so the CORS headers are also on error replies and preflight
  // answers. The body check's result decides whether routing goes on.
  server.set_pre_routing_handler([](const Request& req, Response& res) {
    apply_cors(req, res);
    return refuse_unbounded_body(req, res);
  });
  // Answers the browser's preflight for every path; the headers it looks for were already set by
  // the pre-routing handler.
  server.Options(R"(/.*)", [](const Request&, Response& res) { res.status = 204; });

  server.Post("/api/auth/login", open_route([&club](const json& b) { return club.login(b); }));
  server.Post("/api/auth/register",
              open_route([&club](const json& b) { return club.register_member(b); }));
  server.Get("/api/auth/me",
             authed(
                 club, [&club](auto m, auto&, auto&) { return club.current_user(m); }, false));
  server.Post("/api/heartbeat",
              authed(
                  club, [&club](auto m, auto&, auto& b) { return club.heartbeat(m, b); }, true));
  server.Post("/api/offline",
              authed(
                  club, [&club](auto m, auto&, auto&) { return club.offline(m); }, true));
  server.Get("/api/kick/me",
             authed(
                 club, [&club](auto m, auto&, auto&) { return club.kick_status(m); }, false));
  server.Get("/api/kick/connect",
             authed(
                 club, [&club](auto m, auto&, auto&) { return club.kick_connect(m); }, false));
  server.Post("/api/kick/disconnect",
              authed(
                  club, [&club](auto m, auto&, auto&) { return club.kick_disconnect(m); }, true));
  server.Get("/api/swaps/profile",
             authed(
                 club, [&club](auto m, auto&, auto&) { return club.swap_profile(m); }, false));
  server.Put(
      "/api/swaps/profile",
      authed(
          club, [&club](auto m, auto&, auto& b) { return club.save_swap_profile(m, b); }, true));
  // The operation needs the query string, which MemberOp does not carry, so the wrapper is built
  // for each request and called at once, while the captured `req` is still valid.
  server.Get("/api/swaps/available", [&club](const Request& req, Response& res) {
    authed(
        club,
        [&](auto m, auto&, auto&) {
          return club.available_members(m, req.get_param_value("q"), req.get_param_value("sort"));
        },
        false)(req, res);
  });
  server.Post("/api/swaps",
              authed(
                  club, [&club](auto m, auto&, auto& b) { return club.propose_swap(m, b); }, true));
  server.Post(R"(/api/swaps/([^/]+)/([^/]+))", [&club](const Request& req, Response& res) {
    // Both path parts are passed on as plain text; this route does not check them, so act_on_swap
    // has to handle unknown ids and actions.
    const std::string id = req.matches[1], action = req.matches[2];
    authed(
        club, [&](auto m, auto&, auto&) { return club.act_on_swap(m, id, action); }, true)(req,
                                                                                           res);
  });
  server.Get("/api/me/stats",
             authed(
                 club, [&club](auto m, auto&, auto&) { return club.stats(m); }, false));
  server.Post(
      "/api/me/password",
      authed(
          club, [&club](auto m, auto& t, auto& b) { return club.change_password(m, t, b); }, true));

  server.Get("/api/live/stream", feed(club, hub, true));
  server.Get("/api/swaps/stream", feed(club, hub, false));

  // Updates: the manifest and the release files published into the releases folder.
  server.Get("/updates/latest.json", [releases_dir](const Request&, Response& res) {
    std::string text;
    if (!read_file(std::filesystem::path(releases_dir) / "latest.json", text)) {
      res.status = 204;  // nothing published: no update
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(text, "application/json");
  });
  // The pattern admits no slash and no leading dot, and at most 128 characters, so a name refers
  // to an entry directly in the releases folder.
  server.Get(R"(/releases/([A-Za-z0-9][A-Za-z0-9._-]{0,127}))",
             [releases_dir](const Request& req, Response& res) {
               const std::string name = req.matches[1];
               const std::filesystem::path dir(releases_dir);
               // Tests and the demo update watch a client download: "<name>.hold" beside the file
               // holds the answer back while it exists (at most a minute); "<name>.slow" sends it
               // slowly, at the rate it holds when it holds one (see slow_pace).
               for (int i = 0; i < 600 && std::filesystem::exists(dir / (name + ".hold")); ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
               // Read only after the hold ends, so the reply has the file as it is then. It is
               // shared because the slowed provider still needs the bytes after this handler
               // returns.
               auto bytes = std::make_shared<std::string>();
               if (name.find("..") != std::string::npos || !read_file(dir / name, *bytes))
                 return send_json(res, api_error(404, "arquivo não encontrado"));
               std::string slow;
               if (!read_file(dir / (name + ".slow"), slow))
                 return res.set_content(*bytes, "application/octet-stream");
               const SlowPace pace = slow_pace(slow);
               res.set_content_provider(
                   bytes->size(), "application/octet-stream",
                   [bytes, pace](size_t offset, size_t length, httplib::DataSink& sink) {
                     std::this_thread::sleep_for(pace.pause);
                     // Sends at most one piece per call, and httplib calls again with the advanced
                     // offset until the full size is out. At the default pace a 100000-byte file
                     // goes as 65536 and then 34464 bytes.
                     return sink.write(bytes->data() + offset, std::min(length, pace.piece));
                   });
             });
}

}  // namespace lumora::devserver
