// lumora-devserver: the local club server and Kick stand-in, with seed and admin commands.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "club_http.hpp"
#include "feed_hub.hpp"
#include "hls_media.hpp"
#include "http_common.hpp"
#include "http_listen.hpp"
#include "kick_http.hpp"
#include "kick_tokens.hpp"
#include "options.hpp"
#include "secrets.hpp"
#include "seed.hpp"

using namespace lumora::devserver;

namespace {

constexpr const char* kUsage = R"(usage: lumora-devserver <command> [options]

commands:
  serve --data DIR --club-port N --kick-port N --cert PEM --key PEM
        [--media DIR] [--approval on|off] [--kick-oauth on|off] [--breaks SECONDS]
        [--token-lifetime SECONDS] [--variant-lifetime SECONDS] [--shapes LIST]
        [--bandwidth KBPS | --bandwidth LOW:HIGH:SECONDS]
      Run the club server (https://127.0.0.1:N) and the Kick stand-in (https://localhost:N)
      on loopback. Port 0 picks a free port. The first two lines printed are
      "club <url>" and "kick <url>". --breaks makes every broadcast restart about that
      often, as a real one does now and then: a discontinuity after which the timestamps
      start again far lower or far higher, by turns.

      The stand-in serves Kick's real shapes. A channel record's playback_url stays while
      the channel is offline and carries ?token=<JWT> expiring --token-lifetime seconds
      after the answer (default 600, as Kick's; 0: no token). A master asked for with an
      expired or foreign token answers 403; one asked for without a token is served, as a
      public channel's is (the feed's and the embed page's addresses). Each master lists
      its variants at signed addresses (v/<token>/...) that expire --variant-lifetime
      seconds after the master was served (default 3600; 0: plain addresses): then their
      playlists and segments answer 403. Masters are IVS-shaped (#EXT-X-SESSION-DATA,
      variant groups named "160p30" and "chunked" for the source, FRAME-RATE); media
      playlists carry #EXT-X-PROGRAM-DATE-TIME on every segment, an #EXT-X-DATERANGE and
      #EXT-X-PREFETCH lines. A channel offline on Kick answers 404 for its master.
      --shapes gives channels other shapes, as slug=shape[+shape],...:
        plain           no IVS tags
        event-ended     an EVENT playlist from the broadcast's start with #EXT-X-ENDLIST,
                        growing while the channel is live
        offline         Kick says offline (livestream null, 404 master) though the club
                        lists the channel live
        no-codecs       a master without CODECS
        zero-bandwidth  a master whose variants say BANDWIDTH=0
        unparsable      a master that is an HTML page
      --bandwidth sends segments no faster than KBPS, or LOW kbps and HIGH kbps by turns,
      SECONDS each (low first), as a changing link would.
  seed --data DIR
      Create the demo members, channels and swaps; print "<e-mail> <password>" per line.
      Once per data folder: where the members exist already, nothing changes (passwords
      changed since stay changed) and nothing is printed.
  approve <email> --data DIR            Let an account that waits for approval sign in.
  live <slug> on|off --data DIR [--title T] [--viewers N]
                                        Set a Kick stand-in channel live or offline.
  presence <email> on|off --data DIR    Pin a member as online without heartbeats (or unpin).
  link <email> <slug> --data DIR        Link a Kick channel to a member without the sign-in page.
  embed <slug> <url>|off --data DIR     Name another page as the channel's embedded player; the
                                        channel interface then answers 404 for it, so clients
                                        fall back to that page (off: the stand-in's own again).
  --help                                Show this text.

Admin commands work on the data folder while the server runs; it notices within a second.
)";

// The one place that names the database file: serve and the admin commands must open the same one,
// since that file is how an admin command reaches a running server.
std::string db_path(const std::string& data) {
  return (std::filesystem::path(data) / "club.sqlite3").string();
}

// Returns the exit status, so callers can report and leave in one statement. Messages go to stderr
// because scripts read the addresses and passwords from stdout.
int fail_with(const std::string& message) {
  std::cerr << "lumora-devserver: " << message << "\n";
  return 2;
}

// Turns an API reply into a command's result: a status of 400 or more prints the body's "error"
// text (or "failed" if it has none) and exits with 2; anything lower prints the body as one line
// of JSON and exits with 0.
int print_reply(const ApiReply& reply) {
  if (reply.status >= 400) return fail_with(reply.body.value("error", "failed"));
  std::cout << reply.body.dump() << "\n";
  return 0;
}

// Runs both servers until SIGINT or SIGTERM. Options are checked before anything is written to
// disk, and both ports are bound before the database is opened, so a bad option or a port in use
// ends the command early.
int serve(const CommandLine& cl) {
  const std::string data = cl.option("data"), cert = cl.option("cert"), key = cl.option("key");
  if (data.empty() || cert.empty() || key.empty())
    return fail_with("serve needs --data, --cert and --key");
  auto club_port = port_number(cl.option("club-port", "0"), "--club-port");
  auto kick_port = port_number(cl.option("kick-port", "0"), "--kick-port");
  auto approval = on_off(cl.option("approval", "off"), "--approval");
  auto kick_oauth = on_off(cl.option("kick-oauth", "on"), "--kick-oauth");
  // Two loops, because the ports and the switches are Results of different types. Pointers avoid
  // copying them.
  for (const auto* r : {&club_port, &kick_port})
    if (!*r) return fail_with(r->error());
  for (const auto* r : {&approval, &kick_oauth})
    if (!*r) return fail_with(r->error());
  KickOptions kick;
  if (auto text = cl.option("breaks"); !text.empty()) {
    char* end = nullptr;
    kick.break_seconds = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it can't read, so "30s" leaves end short of the text's
    // end and is refused. Writing the test as !(x > 0) also refuses NaN, and the upper bound of
    // one day (86400 s) refuses infinity.
    if (end != text.c_str() + text.size() || !(kick.break_seconds > 0) ||
        kick.break_seconds > 86400)
      return fail_with("--breaks must be a number of seconds above 0");
  }
  // Pairs each option with the field it fills, so both lifetimes go through the same parsing. An
  // option that was not given leaves the default in KickOptions alone; the test is for presence,
  // as 0 is a meaningful value.
  for (auto [name, field] : {std::pair{"token-lifetime", &kick.token_lifetime_seconds},
                             std::pair{"variant-lifetime", &kick.variant_lifetime_seconds}}) {
    if (!cl.options.count(name)) continue;
    auto lifetime = parse_lifetime(cl.option(name), std::string("--") + name);
    if (!lifetime) return fail_with(lifetime.error());
    *field = *lifetime;
  }
  if (cl.options.count("shapes")) {
    auto shapes = parse_shapes(cl.option("shapes"));
    if (!shapes) return fail_with(shapes.error());
    kick.shapes = std::move(*shapes);
  }
  if (cl.options.count("bandwidth")) {
    auto bandwidth = parse_bandwidth(cl.option("bandwidth"));
    if (!bandwidth) return fail_with(bandwidth.error());
    kick.bandwidth = *bandwidth;
  }

  std::error_code ec;
  // Creates the data folder along with its subfolder. This has to come before the key and the
  // database, which are both files in that folder.
  std::filesystem::create_directories(std::filesystem::path(data) / "releases", ec);
  if (ec) return fail_with("cannot create " + data + ": " + ec.message());

  auto token_key = load_token_key(data);
  if (!token_key) return fail_with(token_key.error());
  kick.token_key = std::move(*token_key);

  // Declared before the servers and so destroyed after them: mount_kick receives a pointer to this
  // object, or null when no --media was given.
  std::optional<HlsMedia> media;
  if (auto dir = cl.option("media"); !dir.empty()) {
    auto loaded = load_hls_media(dir);
    if (!loaded) return fail_with("media: " + loaded.error());
    media = std::move(*loaded);
  }

  raise_descriptor_limit();
  // Signals are taken by sigwait below, never by the server threads.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // A new thread inherits the mask of the thread that starts it, so this must come before
  // hub.start() and the server threads. A signal that arrives during the rest of the setup stays
  // pending until sigwait takes it.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a connection the client has closed raises SIGPIPE, which by default ends the
  // process. Ignored, it becomes an ordinary write error on that one connection.
  std::signal(SIGPIPE, SIG_IGN);

  httplib::SSLServer club_server(cert.c_str(), key.c_str());
  httplib::SSLServer kick_server(cert.c_str(), key.c_str());
  if (!club_server.is_valid() || !kick_server.is_valid())
    return fail_with("cannot load the certificate or key");

  // Binds on loopback only and returns the port actually taken, which differs from the one asked
  // for when that was 0. A negative result means failure.
  auto bind = [](httplib::Server& s, int port) {
    return bind_with_backlog(s, "127.0.0.1", port, [](socket_t sock) {
      reuse_address(sock);
      // Here rather than through the library's own switch, which reaches only sockets made
      // after it is set, and the servers are bound before their routes are configured.
      // Accepted connections inherit it; without it every answer's body waited for the
      // client's delayed ACK of the header (40 ms).
      int yes = 1;
      setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    });
  };
  const int kport = bind(kick_server, *kick_port);
  if (kport < 0) return fail_with("cannot listen on port " + std::to_string(*kick_port));
  const int cport = bind(club_server, *club_port);
  if (cport < 0) return fail_with("cannot listen on port " + std::to_string(*club_port));

  // Needs the Kick server's real port, hence the binding above: with --kick-port 0 the option
  // still says 0, while kport holds the port the system picked.
  ClubSettings settings{"https://localhost:" + std::to_string(kport), *approval, *kick_oauth};
  // The routes mounted below use the club, the hub and the counter, which are locals of this
  // function, so the server threads must be joined before it returns.
  Club club(db_path(data), settings);
  FeedHub hub(club);
  RequestCounter counter;
  mount_club(club_server, club, hub, (std::filesystem::path(data) / "releases").string());
  mount_kick(kick_server, club, media ? &*media : nullptr, counter, kick);
  hub.start();

  // Printed once both ports are bound, so a program that waits for these lines can connect at
  // once, even if the accept loops have not started yet.
  std::printf("club https://127.0.0.1:%d\nkick https://localhost:%d\n", cport, kport);
  // Output to a pipe is buffered in full; without the flush, a parent process reading these two
  // lines would wait until the server exits.
  std::fflush(stdout);

  // listen_after_bind blocks until its server is stopped, so each server gets a thread and this
  // one is left to wait for the signal.
  std::thread club_thread([&] { club_server.listen_after_bind(); });
  std::thread kick_thread([&] { kick_server.listen_after_bind(); });
  int sig = 0;
  sigwait(&signals, &sig);
  hub.stop();  // ends open feeds so the servers can finish their connections
  club_server.stop();
  kick_server.stop();
  // stop() makes the listen calls return, and the joins wait for that. Destroying a std::thread
  // that has not been joined would terminate the program.
  club_thread.join();
  kick_thread.join();
  return 0;
}

// Runs one command directly on the database file and exits, without contacting a server. Each
// branch checks its number of words before it indexes them.
int admin(const CommandLine& cl) {
  const std::string data = cl.option("data");
  if (data.empty()) return fail_with(cl.command + " needs --data");
  std::error_code ec;
  // Lets seed work on a folder that does not exist yet.
  std::filesystem::create_directories(data, ec);
  Club club(db_path(data), ClubSettings{});
  const auto& w = cl.words;
  if (cl.command == "seed") {
    // On a folder seeded before, the list is empty: nothing is printed and the command still
    // succeeds.
    for (const auto& [email, password] : seed_demo(club))
      std::cout << email << " " << password << "\n";
    return 0;
  }
  if (cl.command == "approve") {
    if (w.size() != 1) return fail_with("usage: approve <email> --data DIR");
    return print_reply(club.admin_approve(w[0]));
  }
  if (cl.command == "live") {
    if (w.size() != 2) return fail_with("usage: live <slug> on|off --data DIR");
    auto on = on_off(w[1], "live");
    if (!on) return fail_with(on.error());
    // Left empty unless the option was given, so admin_live can tell "not mentioned" from a value,
    // such as 0 viewers.
    std::optional<std::string> title;
    std::optional<std::int64_t> viewers;
    if (cl.options.count("title")) title = cl.option("title");
    if (cl.options.count("viewers")) {
      try {
        viewers = std::stoll(cl.option("viewers"));
      } catch (...) {
        return fail_with("--viewers must be a number");
      }
    }
    return print_reply(club.admin_live(w[0], *on, title, viewers));
  }
  if (cl.command == "presence") {
    if (w.size() != 2) return fail_with("usage: presence <email> on|off --data DIR");
    auto on = on_off(w[1], "presence");
    if (!on) return fail_with(on.error());
    return print_reply(club.admin_presence(w[0], *on));
  }
  if (cl.command == "link") {
    if (w.size() != 2) return fail_with("usage: link <email> <slug> --data DIR");
    return print_reply(club.admin_link(w[0], w[1]));
  }
  if (cl.command == "embed") {
    if (w.size() != 2) return fail_with("usage: embed <slug> <url>|off --data DIR");
    return print_reply(club.admin_embed(w[0], w[1] == "off" ? std::string() : w[1]));
  }
  // A command added to the table in main but not handled above ends here.
  return fail_with("unknown command " + cl.command);
}

}  // namespace

// Exits with 0 on success and 2 on any failure. Running it with no arguments prints the usage text
// too, but counts as a failure, so a script that lost its arguments notices.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  // Comes before any command, as serve may generate a signing key and seed makes and hashes
  // passwords, all through libsodium.
  if (!secrets_init()) return fail_with("libsodium failed to start");
  // The options each command accepts. A new option needs an entry here as well as the code that
  // reads it and a line in kUsage.
  auto cl = parse_command_line(
      args, {{"serve",
              {"data", "club-port", "kick-port", "cert", "key", "media", "approval", "kick-oauth",
               "breaks", "token-lifetime", "variant-lifetime", "shapes", "bandwidth"}},
             {"seed", {"data"}},
             {"approve", {"data"}},
             {"live", {"data", "title", "viewers"}},
             {"presence", {"data"}},
             {"link", {"data"}},
             {"embed", {"data"}}});
  if (!cl) return fail_with(cl.error() + "\n" + kUsage);
  // Failures that are thrown rather than returned, such as a filesystem error while the key file's
  // permissions are set, end here as a message and exit status 2 instead of terminating the
  // process.
  try {
    return cl->command == "serve" ? serve(*cl) : admin(*cl);
  } catch (const std::exception& e) {
    return fail_with(e.what());
  }
}
