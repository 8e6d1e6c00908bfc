// The engine against a local HTTPS server: real redirects, bodies, cancels and cookies.
#include "shell/fetch/engine.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#ifdef __linux__
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#endif

#include "shell/fetch/allow_list.hpp"
#include "shell/fetch/cookie_file.hpp"
#include "shell/fetch/cookie_jar.hpp"
#include "shell/fetch/tls_roots.hpp"
#include "test_server.hpp"

namespace lumora::fetch {
namespace {

using nlohmann::json;

// Each test gets its own data folder, cookie jar and engine, and the callback interface of the
// engine is turned into blocking calls. A request goes through make, which prepares and creates
// the transfer, then send, which waits for the response head, then read or body, which pull the
// chunks. The engine holds a plain pointer to the jar, so wherever both are replaced the engine
// goes first. Tests of queueing build a second engine with small limits instead, and keep the
// futures themselves where they must act while a request is still waiting.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("lumora-engine-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by a killed run would fill the new jar with its old cookies.
    std::filesystem::remove_all(folder_);
    auto jar = CookieJar::open(folder_);
    ASSERT_TRUE(jar.ok()) << jar.error();
    jar_ = std::move(*jar);
    // The CA bundle includes the test server's own certificate, without which the TLS handshake
    // would fail. The function judges each redirect target and lets through only localhost.
    engine_ = std::make_unique<Engine>(
        Engine::Config{ca_bundle_with(testing::cert_pem()), jar_.get(),
                       [](std::string_view url) { return http_url_allowed(url, "localhost"); }});
  }
  void TearDown() override {
    // The engine uses the jar through a raw pointer, so it must be gone before the jar is.
    engine_.reset();
    jar_.reset();
    std::filesystem::remove_all(folder_);
  }

  // The program ends (the final save) and starts again on the same data folder.
  void restart() {
    // Once the engine is gone no response can change the jar, so the save that follows is
    // complete. The old jar is then dropped before a new one opens the same folder.
    engine_.reset();
    jar_->save_now();
    jar_.reset();
    auto jar = CookieJar::open(folder_);
    ASSERT_TRUE(jar.ok()) << jar.error();
    jar_ = std::move(*jar);
    engine_ = std::make_unique<Engine>(
        Engine::Config{ca_bundle_with(testing::cert_pem()), jar_.get(),
                       [](std::string_view url) { return http_url_allowed(url, "localhost"); }});
  }

  // One GET, its body read; the body.
  std::string get(const std::string& path) {
    auto t = make(server_.url(path));
    auto head = send(t);
    EXPECT_TRUE(head.ok()) << path << ": " << head.error();
    return head.ok() ? body(t) : "";
  }

  // The server answers /echo with the request headers it received as JSON. An empty string means
  // no Cookie header was sent.
  std::string cookies_sent() {
    auto echo = json::parse(get("/echo"));
    return echo["headers"].value("cookie", "");
  }

  // Given as a path: with MinGW's library a path's narrow string is UTF-8, but a path made from
  // a narrow string reads it in the C locale's code page, so a name beyond ASCII would not
  // survive the round trip (the user folder of a "João").
  std::string saved_text() { return testing::read_file(folder_ / ".cookies"); }

  // An engine of the test's own limits on the same jar; hops to either test host pass.
  std::unique_ptr<Engine> limited(std::size_t per_host, std::size_t total) {
    // The empty last field is the redirect check, left out here.
    Engine::Config config{ca_bundle_with(testing::cert_pem()), jar_.get(), {}};
    config.per_host_limit = per_host;
    config.total_limit = total;
    return std::make_unique<Engine>(std::move(config));
  }

  // Fields in extra replace the defaults of the same name: {"method": "POST"} alone gives a POST
  // whose data is still null.
  std::shared_ptr<Transfer> make(const std::string& url, json extra = json::object()) {
    json args = {{"method", "GET"}, {"url", url}, {"headers", json::array()}, {"data", nullptr}};
    args.update(extra);
    auto r = prepare_request(args, "lumora://app", "localhost");
    EXPECT_TRUE(r.ok()) << r.error();
    return engine_->create(std::move(*r));
  }

  // A promise can't be copied, so the callback shares it through a pointer, which also keeps it
  // alive until the answer comes. The wait has no time limit: an engine that never called back
  // would hang the test.
  Result<ResponseHead> send(const std::shared_ptr<Transfer>& t) {
    auto p = std::make_shared<std::promise<Result<ResponseHead>>>();
    auto f = p->get_future();
    engine_->send(t, [p](Result<ResponseHead> h) { p->set_value(std::move(h)); });
    return f.get();
  }

  // Takes one chunk for each call, still with its framing byte.
  Result<Bytes> read(const std::shared_ptr<Transfer>& t) {
    auto p = std::make_shared<std::promise<Result<Bytes>>>();
    auto f = p->get_future();
    engine_->read(t, [p](Result<Bytes> c) { p->set_value(std::move(c)); });
    return f.get();
  }

  // The whole body, checking the chunk framing on the way.
  std::string body(const std::shared_ptr<Transfer>& t, int* chunks = nullptr) {
    // A data chunk ends in an extra 0 byte, and a chunk holding the single byte 1 ends the body.
    // The text "hi" may thus come as 104, 105, 0 and then 1.
    std::string out;
    for (;;) {
      auto c = read(t);
      EXPECT_TRUE(c.ok()) << c.error();
      if (!c.ok() || c->empty()) return out;
      // This must come before the check for a trailing 0, which the end marker would fail. Body
      // data can't be mistaken for it: a lone data byte 1 would arrive as 1, 0.
      if (c->size() == 1 && (*c)[0] == 1) return out;
      EXPECT_EQ(c->back(), 0);
      out.append(c->begin(), c->end() - 1);
      if (chunks) ++*chunks;
    }
  }

  // Compares names exactly, so ask in lower case. The first match wins, and a missing header gives
  // an empty string.
  static std::string header(const ResponseHead& h, const std::string& name) {
    for (auto& [n, v] : h.headers) {
      if (n == name) return v;
    }
    return {};
  }

  // Members are destroyed in reverse order, so the server outlives the jar and the engine that
  // talks to it.
  testing::TestServer server_;
  std::filesystem::path folder_;
  std::unique_ptr<CookieJar> jar_;
  std::unique_ptr<Engine> engine_;
};

TEST_F(EngineTest, OriginAndUserAgentAsReceivedAndPageValuesDropped) {
  // The page tries to set headers that only the program may decide. Origin must come out as the
  // value make gave to prepare_request, the others must vanish, and a custom header must pass
  // through.
  auto t = make(
      server_.url("/echo"),
      {{"headers", json::array({json::array({"origin", "https://evil.test"}),
                                json::array({"cookie", "stolen=1"}), json::array({"referer", "x"}),
                                json::array({"sec-fetch-site", "none"}),
                                json::array({"x-custom", "kept"})})}});
  auto head = send(t);
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->status_text, "OK");
  EXPECT_EQ(header(*head, "content-type"), "application/json");
  auto got = json::parse(body(t))["headers"];
  EXPECT_EQ(got["origin"], "lumora://app");
  EXPECT_EQ(got["user-agent"], std::string(kUserAgent));
  EXPECT_EQ(got["accept"], "*/*");
  EXPECT_EQ(got["x-custom"], "kept");
  EXPECT_FALSE(got.contains("cookie"));
  EXPECT_FALSE(got.contains("referer"));
  EXPECT_FALSE(got.contains("sec-fetch-site"));
  // The server must not be invited to compress its answer.
  EXPECT_FALSE(got.contains("accept-encoding"));

  // The built-in user agent is only a default: one named by the page replaces it.
  auto own = make(server_.url("/echo"),
                  {{"headers", json::array({json::array({"user-agent", "page-agent/2"})})}});
  ASSERT_TRUE(send(own).ok());
  EXPECT_EQ(json::parse(body(own))["headers"]["user-agent"], "page-agent/2");
}

TEST_F(EngineTest, PostBodiesAndEmptyPosts) {
  // The body is given as byte values: 104 and 105 are "hi".
  auto t = make(server_.url("/echo"),
                {{"method", "POST"},
                 {"data", {104, 105}},
                 {"headers", json::array({json::array({"content-type", "text/plain"})})}});
  ASSERT_TRUE(send(t).ok());
  auto got = json::parse(body(t));
  EXPECT_EQ(got["body"], "hi");
  EXPECT_EQ(got["type"], "text/plain");

  // A POST without data must still announce a length of 0. libcurl by default labels a POST as a
  // URL-encoded form, so the empty type shows that this label is not sent.
  auto empty = make(server_.url("/echo"), {{"method", "POST"}});
  ASSERT_TRUE(send(empty).ok());
  auto e = json::parse(body(empty));
  EXPECT_EQ(e["length"], "0");
  EXPECT_EQ(e["type"], "");
}

TEST_F(EngineTest, RedirectsAndTheirLimits) {
  struct Case {
    std::string path;
    json extra;
    int status;       // 0: fails
    std::string end;  // final path, or the start of the failure
  };
  // /redirect/n takes n hops to reach /redirect/0. Ten hops pass by default and the eleventh
  // fails, while maxRedirections moves that limit. A limit of 0 is a case of its own: the redirect
  // itself is the answer, with its 302 and its own URL, not a failure.
  const Case cases[] = {
      {"/redirect/3", json::object(), 200, "/redirect/0"},
      {"/redirect/10", json::object(), 200, "/redirect/0"},
      {"/redirect/11", json::object(), 0, "error following redirect for url ("},
      {"/redirect/2", {{"maxRedirections", 2}}, 200, "/redirect/0"},
      {"/redirect/3", {{"maxRedirections", 2}}, 0, "error following redirect for url ("},
      {"/redirect/1", {{"maxRedirections", 0}}, 302, "/redirect/1"},
  };
  for (const auto& c : cases) {
    auto t = make(server_.url(c.path), c.extra);
    auto head = send(t);
    if (c.status == 0) {
      ASSERT_FALSE(head.ok()) << c.path;
      EXPECT_TRUE(head.error().starts_with(c.end)) << head.error();
      continue;
    }
    ASSERT_TRUE(head.ok()) << c.path << ": " << head.error();
    EXPECT_EQ(head->status, c.status) << c.path;
    EXPECT_EQ(head->url, server_.url(c.end)) << c.path;
    body(t);
  }
}

// Encodes all but letters and digits, so that characters such as &, = and ; inside a URL or a
// cookie header can't split the query. A slash, 0x2F, becomes %2F.
std::string query_value(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Must be unsigned: a negative char is undefined for isalnum and would index before the start of
  // kHex.
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

TEST_F(EngineTest, EveryRedirectHopPassesTheAllowList) {
  const std::string port = std::to_string(server_.port());
  struct Case {
    std::string location;
    int status;     // of the redirect
    bool followed;  // else the request fails
  };
  const Case cases[] = {
      {"/redirect/0", 302, true},
      {"https://localhost:" + port + "/redirect/0", 307, true},
      {"/redirect/0", 300, true},  // libcurl follows any 3xx that names a Location
      {"https://127.0.0.1:" + port + "/away", 302, false},
      {"https://127.0.0.1:" + port + "/away", 301, false},
      {"https://127.0.0.1:" + port + "/away", 303, false},
      {"https://127.0.0.1:" + port + "/away", 308, false},
      {"https://127.0.0.1:" + port + "/away", 300, false},
      {"//127.0.0.1:" + port + "/away", 302, false},
      {"https://localhost@127.0.0.1:" + port + "/away", 302, false},
      {"https://localhost:" + port + "@127.0.0.1:" + port + "/away", 302, false},
      {"https://%6cocalhost:" + port + "/away", 302, false},  // refused, as in a first URL
      {"https:/%6cocalhost:" + port + "/away", 302, false},
      {"https:\\\\127.0.0.1:" + port + "/away", 302, false},
      {"https://localhost.:" + port + "/away", 302, false},
      {"http://localhost:" + port + "/away", 302, false},
  };
  for (const auto& c : cases) {
    auto t = make(server_.url("/redirect-to?status=" + std::to_string(c.status) +
                              "&to=" + query_value(c.location)));
    auto head = send(t);
    if (c.followed) {
      ASSERT_TRUE(head.ok()) << c.location << ": " << head.error();
      EXPECT_EQ(head->status, 200) << c.location;
      EXPECT_EQ(head->url, server_.url("/redirect/0")) << c.location;
      EXPECT_EQ(body(t), "arrived");
      continue;
    }
    ASSERT_FALSE(head.ok()) << c.location;
    // The error names the URL first asked for, and the reason further on tells this refusal apart
    // from a failed connection, which would also make the request fail.
    EXPECT_TRUE(head.error().starts_with("error following redirect for url (" +
                                         server_.url("/redirect-to")))
        << head.error();
    EXPECT_NE(head.error().find("url not allowed on the configured scope: "), std::string::npos)
        << head.error();
  }
  // Nothing reached the other host, and nothing of it is kept.
  EXPECT_EQ(server_.away_arrivals(), 0);
  // Saves normally happen later on another thread, so the file is brought up to date before it is
  // read.
  jar_->save_now();
  std::string saved = testing::read_file(folder_ / ".cookies");
  EXPECT_EQ(saved.find("away"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("127.0.0.1"), std::string::npos) << saved;
  // This also shows that the file was really written: the two searches above would pass on an
  // empty one.
  EXPECT_NE(saved.find("hop=1"), std::string::npos) << "the allowed host's own cookie stays";
}

// The server answers this path with the given Set-Cookie header. A cookie without a Path gets /
// from it, as /cookie has only its first slash.
std::string set_cookie(std::string_view header) { return "/cookie?set=" + query_value(header); }

TEST_F(EngineTest, TwoDigitYearDeletionHoldsBeforeAndAfterARestart) {
  // Year 70 must be read as 1970. Taken as 2070, it would leave a live cookie with an empty value
  // instead of deleting one.
  const std::string kDelete = "kick_session=; expires=Thu, 01-Jan-70 00:00:01 GMT; Path=/";
  // Set and deleted in one run.
  get(set_cookie("kick_session=a1; Max-Age=3600; Path=/"));
  // Shows that the cookie was really there, without which its absence later would prove nothing.
  EXPECT_NE(cookies_sent().find("kick_session=a1"), std::string::npos);
  get(set_cookie(kDelete));
  EXPECT_EQ(cookies_sent().find("kick_session"), std::string::npos);
  // The new jar knows only what the file holds, so the deletion must have reached the disk as well
  // as memory.
  restart();
  EXPECT_EQ(cookies_sent().find("kick_session"), std::string::npos);
  EXPECT_EQ(saved_text().find("kick_session"), std::string::npos) << saved_text();

  // Set in one run, deleted in the next.
  get(set_cookie("kick_session=b2; Max-Age=3600; Path=/"));
  // Now the deletion has to find a cookie that was loaded from the file, not one set in the same
  // run.
  restart();
  EXPECT_NE(cookies_sent().find("kick_session=b2"), std::string::npos);
  get(set_cookie(kDelete));
  EXPECT_EQ(cookies_sent().find("kick_session"), std::string::npos);
  restart();
  EXPECT_EQ(cookies_sent().find("kick_session"), std::string::npos);
  EXPECT_EQ(saved_text().find("kick_session"), std::string::npos) << saved_text();
}

TEST_F(EngineTest, SavedCookiesKeepTheirAttributesAndACappedLifetime) {
  get(set_cookie("p=1; Max-Age=60; SameSite=strict; Partitioned; Secure; HttpOnly"));
  get(set_cookie("far=2; Path=/; Max-Age=99999999999999"));
  restart();
  auto saved = json::parse(saved_text());
  ASSERT_EQ(saved.size(), 2u) << saved;
  // The saved text is rebuilt from the parsed cookie, not copied from the header: the attributes
  // have a fixed order, strict has become Strict, and the default path is written out.
  std::string p = saved[0]["raw_cookie"];
  EXPECT_TRUE(
      p.starts_with("p=1; HttpOnly; SameSite=Strict; Partitioned; Secure; Path=/; "
                    "Max-Age=60; Expires="))
      << p;
  std::string capped = saved[1]["raw_cookie"];
  // 34560000 seconds are 400 days, the cap put in place of the far larger value asked for.
  EXPECT_NE(capped.find("; Max-Age=34560000; "), std::string::npos) << capped;
  auto expires = parse_rfc3339(saved[1]["expires"]["AtUtc"].get<std::string>());
  ASSERT_TRUE(expires);
  // The minute of leeway covers the time between setting the cookie and this check.
  EXPECT_NEAR(static_cast<double>(*expires - std::time(nullptr)), 34560000.0, 60.0);
  // Still there after the restart: not lost to a date the file can't hold.
  EXPECT_NE(cookies_sent().find("far=2"), std::string::npos);
}

TEST_F(EngineTest, TenThousandCookiesKeepTheFileSmallAndSavesCoalesced) {
  const auto start = std::chrono::steady_clock::now();
  // 200 requests in quick succession, each changing the jar, which would mean at least 200 writes
  // if every response were saved on its own.
  for (int from = 0; from < 10000; from += 50) get("/many-cookies?from=" + std::to_string(from));
  // The last change is always written.
  while (saved_text().find("\"c9999=") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto writes = jar_->writes();
  const std::string text = saved_text();
  std::printf("10,000 cookies in %.1f s: %llu writes, .cookies %zu bytes\n", seconds,
              static_cast<unsigned long long>(writes), text.size());
  // Allows one write a second and one more: a run of 3.5 seconds may have made at most 4.
  EXPECT_LE(static_cast<double>(writes), seconds + 1.0);
  EXPECT_LE(text.size(), 1u << 20);
  auto saved = json::parse(text);
  EXPECT_EQ(saved.size(), 180u) << "one host's share";
  EXPECT_EQ(text.find("\"c0="), std::string::npos) << "the oldest went first";
}

TEST_F(EngineTest, NoContentAndEmptyBodies) {
  auto t = make(server_.url("/no-content"));
  auto head = send(t);
  ASSERT_TRUE(head.ok());
  EXPECT_EQ(head->status, 204);
  EXPECT_EQ(head->status_text, "No Content");

  auto empty = make(server_.url("/empty"));
  ASSERT_TRUE(send(empty).ok());
  // An empty body gives the end marker on the first read, with no data chunk before it.
  auto first = read(empty);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, Bytes{1});
}

TEST_F(EngineTest, LargeBodyStreamsInChunks) {
  auto t = make(server_.url("/big"));
  ASSERT_TRUE(send(t).ok());
  // A slow reader: the transfer pauses rather than buffering everything.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int chunks = 0;
  std::string data = body(t, &chunks);
  ASSERT_EQ(data.size(), 24u << 20);
  EXPECT_GT(chunks, 1);
  bool intact = true;
  // The server's pattern repeats every 251 bytes, so a piece lost or doubled shifts what follows
  // and shows up, unless its size is a multiple of 251. At i = 4093 the byte must be 28651 % 251 =
  // 37.
  for (std::size_t i = 0; i < data.size(); i += 4093) {
    intact = intact && static_cast<unsigned char>(data[i]) == i * 7 % 251;
  }
  EXPECT_TRUE(intact);
}

TEST_F(EngineTest, CancelBeforeAndDuringTheHead) {
  auto before = make(server_.url("/slow"));
  // Cancelled before it is sent, the transfer must still answer its callback, and the server must
  // never see it.
  engine_->cancel(before);
  auto h1 = send(before);
  ASSERT_FALSE(h1.ok());
  EXPECT_EQ(h1.error(), "Request canceled");
  EXPECT_EQ(server_.slow_arrivals(), 0);

  auto during = make(server_.url("/slow"));
  // The send helper would block until the head arrives, so the future is kept here and the cancel
  // comes while the request is under way.
  auto p = std::make_shared<std::promise<Result<ResponseHead>>>();
  auto f = p->get_future();
  engine_->send(during, [p](Result<ResponseHead> h) { p->set_value(std::move(h)); });
  while (server_.slow_arrivals() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  engine_->cancel(during);
  auto h2 = f.get();
  ASSERT_FALSE(h2.ok());
  EXPECT_EQ(h2.error(), "Request canceled");
  // The server is still holding its answer to the cancelled request, and this lets it go.
  server_.release_slow();
}

TEST_F(EngineTest, ConcurrentRequestsAnswerIndependently) {
  std::vector<std::shared_ptr<Transfer>> ts;
  std::vector<std::future<Result<ResponseHead>>> heads;
  // All 24 are sent before any is waited for. Each has its own promise, so they may finish in any
  // order.
  for (int i = 0; i < 24; ++i) {
    ts.push_back(make(server_.url(i % 2 ? "/echo" : "/redirect/2")));
    auto p = std::make_shared<std::promise<Result<ResponseHead>>>();
    heads.push_back(p->get_future());
    engine_->send(ts.back(), [p](Result<ResponseHead> h) { p->set_value(std::move(h)); });
  }
  for (std::size_t i = 0; i < ts.size(); ++i) {
    auto h = heads[i].get();
    ASSERT_TRUE(h.ok()) << h.error();
    EXPECT_EQ(h->status, 200);
    EXPECT_FALSE(body(ts[i]).empty());
  }
}

// Checks every 5 ms with no time limit, so give it only conditions that are bound to come true.
void wait_for(const std::function<bool()>& done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(EngineTest, TransfersBeyondThePerHostAndTotalLimitsWait) {
#ifdef _WIN32
  // The second host is the dev certificate's IP address name, which wine's Schannel does not
  // match (Windows' own does); the limits themselves are portable code.
  GTEST_SKIP() << "wine's Schannel does not match an IP address name";
#endif
  auto engine = limited(2, 3);
  // The same server under a second name: the engine counts two hosts, while slow_arrivals counts
  // both together.
  const std::string other = "https://127.0.0.1:" + std::to_string(server_.port());
  std::vector<std::shared_ptr<Transfer>> ts;
  std::vector<std::future<Result<ResponseHead>>> heads;
  for (int i = 0; i < 10; ++i) {
    // Filled in by hand because make creates its transfers on the fixture's engine, not on this
    // one.
    PreparedRequest r;
    r.method = "GET";
    r.url = (i % 2 ? other : server_.url("")) + "/slow?n=" + std::to_string(i);
    r.parsed = parse_url(r.url);
    ts.push_back(engine->create(std::move(r)));
    auto p = std::make_shared<std::promise<Result<ResponseHead>>>();
    heads.push_back(p->get_future());
    engine->send(ts.back(), [p](Result<ResponseHead> h) { p->set_value(std::move(h)); });
  }
  wait_for([&] { return server_.slow_arrivals() >= 3; });
  // Without limits the others would arrive within a few milliseconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Two for each of two hosts would allow four, so stopping at three shows the total limit at
  // work.
  EXPECT_EQ(server_.slow_arrivals(), 3);
  server_.release_slow();
  for (auto& h : heads) {
    auto head = h.get();
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(head->status, 200);
  }
  EXPECT_EQ(server_.slow_arrivals(), 10) << "every waiting request still ran";
}

TEST_F(EngineTest, WaitingTransfersStartInOrderAndCanBeCancelled) {
  // With one slot for the host, the slow request holds back the four sent after it.
  auto engine = limited(1, 8);
  std::mutex m;
  std::vector<std::string> answered;
  std::vector<std::future<Result<ResponseHead>>> heads;
  std::vector<std::shared_ptr<Transfer>> ts;
  for (std::string name : {"slow", "first", "gone", "second", "third"}) {
    PreparedRequest r;
    r.method = "GET";
    r.url = server_.url(name == "slow" ? "/slow" : "/echo?" + name);
    r.parsed = parse_url(r.url);
    ts.push_back(engine->create(std::move(r)));
    auto p = std::make_shared<std::promise<Result<ResponseHead>>>();
    heads.push_back(p->get_future());
    engine->send(ts.back(), [p, name, &m, &answered](Result<ResponseHead> h) {
      {
        // Callbacks may run on the engine's thread. The name is recorded before the promise is
        // set, so whoever gets the head also finds the name in the list.
        std::lock_guard lock(m);
        answered.push_back(name);
      }
      p->set_value(std::move(h));
    });
  }
  wait_for([&] { return server_.slow_arrivals() == 1; });
  // A waiting transfer is answered at once, while the slow one still holds the slot. That is why
  // "gone" leads the list below.
  engine->cancel(ts[2]);
  auto gone = heads[2].get();
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "Request canceled");
  server_.release_slow();
  for (std::size_t i = 0; i < heads.size(); ++i) {
    if (i == 2) continue;
    auto head = heads[i].get();
    ASSERT_TRUE(head.ok()) << head.error();
    // Must happen inside the loop: the next head can't arrive until this transfer gives up its
    // slot.
    engine->cancel(ts[i]);  // the body is not wanted; its slot goes to the next
  }
  std::lock_guard lock(m);
  EXPECT_EQ(answered, (std::vector<std::string>{"gone", "slow", "first", "second", "third"}));
}

#ifdef __linux__
// The count includes the descriptor opened to list the folder. It is in both readings, so it drops
// out of the difference.
std::size_t open_descriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// The number after the label is in KiB. stol skips the blanks before it and stops at the unit.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

// A Kick that accepts connections and never answers, asked for thousands of channels.
TEST_F(EngineTest, ThousandsOfRequestsToASilentHostHoldFewDescriptors) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, so the system picks a free one, which is read back below to build
  // the URL.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4096), 0);  // the kernel completes handshakes; nothing reads
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string base = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

  // Taken before the engine exists, so the limit of 40 also covers the descriptors the engine
  // needs for itself.
  const std::size_t fds_before = open_descriptors();
  const long rss_before = resident_kib();
  Engine::Config config;
  config.ca_bundle = ca_bundle_with(testing::cert_pem());
  auto engine = std::make_unique<Engine>(std::move(config));
  std::vector<std::shared_ptr<Transfer>> ts;
  for (int i = 0; i < 3000; ++i) {
    PreparedRequest r;
    r.method = "GET";
    r.url = base + "/api/v2/channels/c" + std::to_string(i);
    r.parsed = parse_url(r.url);
    ts.push_back(engine->create(std::move(r)));
    // Connecting succeeds but the TLS handshake gets no reply, so a started request keeps its slot
    // and the rest stay queued.
    engine->send(ts.back(), [](Result<ResponseHead>) {});
  }
  // Long enough for every socket to open had each request its own.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::size_t fds = open_descriptors() - fds_before;
  const long rss = resident_kib() - rss_before;
  std::printf("3000 requests to a silent host: %zu more descriptors, %ld KiB more resident\n", fds,
              rss);
  EXPECT_LE(fds, 40u);
  // Both sides are in KiB: 64 MiB over 3000 requests leaves about 22 KiB for each.
  EXPECT_LT(rss, 64 * 1024);
  for (auto& t : ts) engine->cancel(t);
  engine.reset();
  ::close(listener);
}
#endif

TEST_F(EngineTest, CookiesAreSentBackAndPersistentOnesSaved) {
  auto set = make(server_.url("/set-cookie"));
  ASSERT_TRUE(send(set).ok());
  body(set);
  auto echo = make(server_.url("/echo"));
  ASSERT_TRUE(send(echo).ok());
  std::string sent = json::parse(body(echo))["headers"]["cookie"];
  EXPECT_NE(sent.find("kept=1"), std::string::npos);
  EXPECT_NE(sent.find("session=2"), std::string::npos);

  // The save runs on the saver thread; the final save at exit is synchronous.
  jar_->save_now();
  auto saved = json::parse(testing::read_file(folder_ / ".cookies"));
  // Both cookies were sent back above, but only the one with a lifetime may be on disk. The
  // session cookie ends with the program.
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved[0]["raw_cookie"].get<std::string>().starts_with("kept=1;"));
  EXPECT_EQ(saved[0]["domain"], (json{{"HostOnly", "localhost"}}));
}

TEST_F(EngineTest, DataUrlsAreAnsweredLocally) {
  // Uses the same calls as a network request: the head carries the whole data URL as its address,
  // and the decoded text comes in the usual chunk framing.
  auto t = make("data:text/plain;base64,aGVsbG8=");
  auto head = send(t);
  ASSERT_TRUE(head.ok());
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->url, "data:text/plain;base64,aGVsbG8=");
  EXPECT_EQ(header(*head, "content-type"), "text/plain");
  EXPECT_EQ(body(t), "hello");
}

TEST_F(EngineTest, TransportFailuresAndBadHeaderValues) {
  // Nothing is expected to listen on port 1, so the connection itself fails. Only the start of the
  // message is compared, as the rest depends on the cause.
  auto refused = make("https://localhost:1/");
  auto h = send(refused);
  ASSERT_FALSE(h.ok());
  EXPECT_TRUE(h.error().starts_with("error sending request for url (https://localhost:1/)"))
      << h.error();

  // A response header that isn't valid UTF-8 fails the whole request rather than being dropped or
  // altered.
  auto latin1 = make(server_.url("/latin1"));
  auto l = send(latin1);
  ASSERT_FALSE(l.ok());
  EXPECT_NE(l.error().find("UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace lumora::fetch
