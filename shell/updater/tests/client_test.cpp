// The update client against a local HTTPS server: the check's answers, the download's events,
// limits and failures.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "devserver/http_listen.hpp"
#include "fixtures.hpp"
#include "shell/bridge/call.hpp"
#include "shell/host/stub_host.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/release_comment.hpp"
#include "shell/updater/service.hpp"
#include "shell/updater/update_client.hpp"

namespace lumora::updater {
namespace {

using nlohmann::json;
using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// An HTTPS server on its own thread that looks up each GET by its exact path in a table the test
// may change while it runs. A path without a handler gets 404. It records the paths asked for and
// the newest request's headers.
class Server {
 public:
  Server() : server_(LUMORA_TEST_CERT_DIR "/cert.pem", LUMORA_TEST_CERT_DIR "/key.pem") {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Handler h;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(req.path);
        last_headers_ = req.headers;
        // The handler is copied under the lock and called after it is released. A slow handler
        // therefore blocks neither route() nor header(), and replacing its route does not pull it
        // away while it runs.
        if (auto it = routes_.find(req.path); it != routes_.end()) h = it->second;
      }
      if (h)
        h(req, res);
      else
        res.status = 404;
    });
    // Port 0 lets the system pick a free port, which url() then puts into the addresses.
    port_ = devserver::bind_with_backlog(server_, "127.0.0.1", 0, devserver::reuse_address);
    // The constructor returns only once the server is running, so a test's first request, or a
    // destructor that follows at once, does not come before the listening loop.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() {
    // stop() makes listen_after_bind return, which lets the join finish. The join has to come
    // before the members go, since the thread uses server_ and a joinable std::thread may not be
    // destroyed.
    server_.stop();
    thread_.join();
  }
  void route(const std::string& path, Handler h) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(h);
  }
  std::string url(const std::string& path) const {
    return "https://localhost:" + std::to_string(port_) + path;
  }
  std::string header(const std::string& name) {
    std::lock_guard lock(mutex_);
    // Belongs to whichever request came last, on any path; a header that was not sent reads as an
    // empty string.
    auto it = last_headers_.find(name);
    return it == last_headers_.end() ? "" : it->second;
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  // Guards the routes and both records below, which the server's threads and the test's thread
  // share.
  std::mutex mutex_;
  std::map<std::string, Handler> routes_;
  std::vector<std::string> requests_;
  httplib::Headers last_headers_;
};

Handler content(std::string body, std::string type = "application/json", int status = 200) {
  // Captures by value, because the handler stays in the route table long after the arguments are
  // gone.
  return [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, type);
  };
}

// Sent in pieces without a Content-Length.
Handler chunked(std::string body, std::size_t piece = 64 * 1024) {
  return [=](const httplib::Request&, httplib::Response& res) {
    // httplib calls the provider after the handler has returned, so the provider needs its own
    // copy of the body. The offset is the number of bytes sent so far: 300 KiB goes out as four
    // pieces of 64 KiB and one of 44 KiB, and the next call finds the offset at the end and
    // finishes.
    res.set_chunked_content_provider(
        "application/octet-stream", [=](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= body.size()) {
            sink.done();
            return true;
          }
          sink.write(body.data() + offset, std::min(piece, body.size() - offset));
          return true;
        });
  };
}

// Fixture for the tests that need a server. The directory and the signers are made once for the
// whole suite; the server is new for each test, so routes and recorded headers don't carry over.
class Client : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::filesystem::path(testing::scratch_dir());
    // Clients are given the public key of signer_ alone. Signatures by other_ are well formed but
    // must be turned down.
    signer_ = new testing::Signer(*dir_ / "release");
    other_ = new testing::Signer(*dir_ / "other");
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete signer_;
    delete other_;
    delete dir_;
  }

  // A client that runs as version 0.1.5, so a manifest with 0.2.0 offers an update and one with
  // 0.1.5 does not. The server's own certificate is passed as an extra CA, because no public
  // authority vouches for it.
  std::shared_ptr<UpdateClient> client(std::vector<std::string> endpoints,
                                       std::size_t max_installer = 512u << 20) {
    UpdaterConfig c;
    c.endpoints = std::move(endpoints);
    c.pubkey = signer_->pubkey_b64;
    c.current_version = "0.1.5";
    c.product_name = "Lumora";
    c.extra_ca_pem = testing::read_file(LUMORA_TEST_CERT_DIR "/cert.pem");
    c.max_installer_bytes = max_installer;
    auto made = UpdateClient::create(c);
    EXPECT_TRUE(made.ok()) << made.error();
    return *made;
  }

  // Signed as the release tool signs: the trusted comment names the release's version.
  static std::string release_sig(std::string_view data, bool legacy = false,
                                 std::string_view version = "0.2.0") {
    return signer_->sign(data, legacy,
                         release_comment(release_comment_form(), version, "Lumora-setup.zip"));
  }

  // Stands in for the result of a check, so a download can be tried without serving a manifest.
  // Its version matches the default of release_sig; a signature naming another version would be
  // refused.
  AvailableUpdate update_for(const std::string& path, const std::string& signature) {
    AvailableUpdate u;
    u.version = "0.2.0";
    u.entry = {server_.url(path), signature};
    return u;
  }

  struct Downloaded {
    Result<std::shared_ptr<const Bytes>> result;
    std::vector<DownloadEvent> events;
  };
  Downloaded download(UpdateClient& c, const AvailableUpdate& u) {
    std::vector<DownloadEvent> events;
    // The sink fills a local list by reference, and the list is moved out only after download has
    // returned its result.
    auto r = c.download(u, [&](const DownloadEvent& e) { events.push_back(e); });
    return {std::move(r), std::move(events)};
  }

  // Static pointers, because gtest builds a new fixture object for each test while these have to
  // last from SetUpTestSuite to TearDownTestSuite.
  static inline std::filesystem::path* dir_;
  static inline testing::Signer* signer_;
  static inline testing::Signer* other_;
  Server server_;
};

// The leading "v" is deliberate: the tests expect the offered version as "0.2.0", while the raw
// manifest keeps its spelling.
const std::string kFlat =
    R"({"version":"v0.2.0","url":"https://x.example/a.exe","signature":"c2ln"})";

// One row per kind of answer, each served in turn on the same path. A row expects an offered
// version, a successful check without an update, or a failure whose message starts with the given
// text.
TEST_F(Client, CheckAnswers) {
  struct Case {
    const char* name;
    Handler answer;
    const char* version;  // offered; "" none; nullptr fails
    std::string error = "";
  };
  std::string redirect_target = "http://localhost:1/updates/latest.json";
  // The huge answer is well-formed JSON, an array holding only 2 MiB of spaces, so a parse error
  // can't take the place of the size error. It also goes out without a Content-Length, which means
  // the limit has to hold for the bytes as they arrive.
  const Case cases[] = {
      {"flat manifest, newer", content(kFlat), "0.2.0"},
      {"204", content("", "text/plain", 204), ""},
      {"204 with a body that is not read", content("not json", "text/plain", 204), ""},
      {"equal version", content(R"({"version":"0.1.5","url":"u","signature":"s"})"), ""},
      {"not JSON", content("{\"version\":", "application/json"), nullptr,
       "[json.exception.parse_error"},
      {"HTML", content("<html><body>Bad gateway</body></html>", "text/html"), nullptr,
       "[json.exception.parse_error"},
      {"huge", chunked("[" + std::string(2u << 20, ' ') + "]"), nullptr,
       "the update manifest is larger than 1 MiB"},
      {"fields of the wrong type", content(R"({"version":5,"url":"u","signature":"s"})"), nullptr,
       "invalid type for `version`: expected a string, got number"},
      {"no signature", content(R"({"version":"0.2.0","url":"u"})"), nullptr,
       "the `signature` field was not set on the updater response"},
      {"500", content("oops", "text/plain", 500), nullptr,
       "Could not fetch a valid release JSON from the remote"},
      {"redirect to http:",
       [&](const httplib::Request&, httplib::Response& res) {
         // Leads from https to plain http. The expected message is that of a failed request, not
         // the one for an error status.
         res.set_redirect(redirect_target, 302);
       },
       nullptr, "error sending request for url ("},
  };
  for (const Case& c : cases) {
    server_.route("/updates/latest.json", c.answer);
    auto u = client({server_.url("/updates/latest.json")})->check();
    if (!c.version) {
      EXPECT_FALSE(u.ok()) << c.name;
      // Leaves the row here, as error() below is meant for a failed result. The remaining rows
      // still run.
      if (u.ok()) continue;
      EXPECT_TRUE(u.error().starts_with(c.error)) << c.name << ": " << u.error();
      continue;
    }
    EXPECT_TRUE(u.ok()) << c.name << ": " << u.error();
    if (!u.ok()) continue;
    EXPECT_EQ(u->has_value() ? (*u)->version : "", c.version) << c.name;
  }
  // The server keeps only the newest headers, so these come from the last request that reached it
  // in the loop above.
  EXPECT_EQ(server_.header("Accept"), "application/json");
  EXPECT_EQ(server_.header("User-Agent"), std::string(kUpdateUserAgent));
}

// A failing endpoint hands over to the next one, whether it can't be reached, answers with an
// error status or sends a bad manifest. A 204 is a valid answer and ends the search, so "/none"
// before "/valid" offers nothing.
TEST_F(Client, EndpointsTriedInOrder) {
  server_.route("/valid", content(kFlat));
  server_.route("/error", content("", "text/plain", 503));
  server_.route("/bad", content(R"({"version":"0.2.0"})"));
  server_.route("/none", content("", "text/plain", 204));
  // Nothing is expected to listen on port 1, so this address gives a connection failure without a
  // second server.
  const std::string unreachable = "https://localhost:1/latest.json";
  struct Case {
    std::vector<std::string> paths;
    const char* outcome;  // version offered, "" none, or the error's start
    bool ok;
  };
  // Where all endpoints fail, the rows expect the message of a bad manifest or failed connection
  // to outlast a later 503. The general "Could not fetch" text is expected only when both answers
  // were error statuses.
  const Case cases[] = {
      {{"/error", "/valid"}, "0.2.0", true},
      {{unreachable, "/valid"}, "0.2.0", true},
      {{"/bad", "/valid"}, "0.2.0", true},
      {{"/none", "/valid"}, "", true},
      {{"/bad", "/error"}, "the `url` field was not set on the updater response", false},
      {{unreachable, "/error"}, "error sending request for url (https://localhost:1/", false},
      {{"/error", "/error"}, "Could not fetch a valid release JSON from the remote", false},
      {{}, "Updater does not have any endpoints set.", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> urls;
    // Entries that start with "/" are paths on the test server, whose port is known only at run
    // time; others are used as complete addresses.
    for (const auto& p : c.paths) urls.push_back(p.starts_with("/") ? server_.url(p) : p);
    auto u = client(urls)->check();
    EXPECT_EQ(u.ok(), c.ok) << c.paths.size() << " " << (u.ok() ? "" : u.error());
    // With the wrong outcome the lines below would read a value from a failure, or an error from a
    // success.
    if (u.ok() != c.ok) continue;
    if (c.ok)
      EXPECT_EQ(u->has_value() ? (*u)->version : "", c.outcome);
    else
      EXPECT_TRUE(u.error().starts_with(c.outcome)) << u.error();
  }
}

TEST_F(Client, AnEndpointWithoutHttpsIsRefused) {
  UpdaterConfig c;
  c.endpoints = {"http://127.0.0.1:1/updates/latest.json"};
  c.current_version = "0.1.5";
  // The refusal comes from create itself, before there is a client that could send a request.
  auto made = UpdateClient::create(c);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(),
            "The configured updater endpoint must use a secure protocol like `https`.");
}

TEST_F(Client, DownloadEventsAndVerification) {
  std::string installer(300 * 1024, '\0');
  // The pattern repeats every 253 bytes, which does not divide the usual buffer sizes. 65536 is
  // 259 * 253 + 9, so a 64 KiB piece that was lost, doubled or swapped would shift the pattern and
  // show in the comparison.
  for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 31 % 253);
  installer[0] = 'M';
  installer[1] = 'Z';
  // Signed after the last byte is set, since the signature covers the first two bytes as well.
  const std::string good = release_sig(installer);
  server_.route("/sized", content(installer, "application/octet-stream"));
  server_.route("/chunked", chunked(installer));
  server_.route("/empty", content("", "application/octet-stream"));

  auto c = client({server_.url("/updates/latest.json")});

  auto sized = download(*c, update_for("/sized", good));
  ASSERT_TRUE(sized.result.ok()) << sized.result.error();
  EXPECT_EQ(std::string(sized.result.value()->begin(), sized.result.value()->end()), installer);
  // At least Started, one Progress and Finished. The checks on both ends and the loop between them
  // rely on this count.
  ASSERT_GE(sized.events.size(), 3u);
  EXPECT_EQ(sized.events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_EQ(sized.events.front().content_length, installer.size());
  EXPECT_EQ(sized.events.back().kind, DownloadEvent::Kind::Finished);
  // How the body is split into chunks is left open; only the sum of the Progress lengths has to
  // equal the installer's size.
  std::size_t received = 0;
  for (std::size_t i = 1; i + 1 < sized.events.size(); ++i) {
    EXPECT_EQ(sized.events[i].kind, DownloadEvent::Kind::Progress);
    received += sized.events[i].chunk_length;
  }
  EXPECT_EQ(received, installer.size());
  EXPECT_EQ(server_.header("Accept"), "application/octet-stream");

  // Covers two variations at once: a signature in the legacy form and a body of unknown length,
  // for which Started carries no content length.
  auto no_length = download(*c, update_for("/chunked", release_sig(installer, true)));
  ASSERT_TRUE(no_length.result.ok()) << no_length.result.error();
  EXPECT_EQ(no_length.events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_EQ(no_length.events.front().content_length, std::nullopt);

  // An empty body with a matching signature succeeds, but no data arrives, so Finished is expected
  // alone, without Started.
  auto empty = download(*c, update_for("/empty", release_sig("")));
  ASSERT_TRUE(empty.result.ok()) << empty.result.error();
  ASSERT_EQ(empty.events.size(), 1u);
  EXPECT_EQ(empty.events[0].kind, DownloadEvent::Kind::Finished);

  // A failed check comes after "Finished" has gone out.
  auto other = download(*c, update_for("/sized", other_->sign(installer)));
  ASSERT_FALSE(other.result.ok());
  EXPECT_EQ(other.result.error(), kDifferentKey);
  EXPECT_EQ(other.events.back().kind, DownloadEvent::Kind::Finished);

  std::string tampered = installer;
  // Flips a single bit and keeps the length, so only the signature made for the untouched bytes
  // can reveal the change.
  tampered[1000] ^= 0x40;
  server_.route("/tampered", content(tampered, "application/octet-stream"));
  auto bad = download(*c, update_for("/tampered", good));
  ASSERT_FALSE(bad.result.ok());
  EXPECT_EQ(bad.result.error(), kVerificationFailed);
}

TEST_F(Client, DownloadFailures) {
  // 3 MiB against the 2 MiB limit given to the client below. With a Content-Length the refusal
  // comes before any event; the chunked body is refused only once data has arrived, so that row
  // expects events.
  std::string big(3u << 20, 'x');
  server_.route("/big-sized", content(big, "application/octet-stream"));
  server_.route("/big-chunked", chunked(big));
  server_.route("/to-http", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://localhost:1/installer.exe", 302);
  });
  auto c = client({server_.url("/updates/latest.json")}, 2u << 20);
  server_.route("/old", content("MZ old release", "application/octet-stream"));
  struct Case {
    std::string url;
    std::string signature;
    const char* error;  // start of the message
    bool events;        // any event sent
  };
  // A proper signature, but for other data. The rows that use it have to fail before verification,
  // so a different message would show that the download went too far.
  const std::string x = release_sig("x");
  const Case cases[] = {
      {server_.url("/missing"), x, "Download request failed with status: 404 Not Found", false},
      {server_.url("/big-sized"), x, "Download refused: the installer is larger than 2 MiB", false},
      {server_.url("/big-chunked"), x, "Download refused: the installer is larger than 2 MiB",
       true},
      {server_.url("/to-http"), x, "error sending request for url (", false},
      // The same server over plain http: refused before anything is sent.
      {"http://localhost:1/installer.exe", x,
       "Download refused: the installer's address must use https", false},
      {"HTTP://localhost:1/installer.exe", x,
       "Download refused: the installer's address must use https", false},
      {"ftp://localhost:1/installer.exe", x,
       "Download refused: the installer's address must use https", false},
      // A genuine, correctly signed old release offered under a newer version.
      {server_.url("/old"), release_sig("MZ old release", false, "0.1.0"),
       "The update was refused: the installer is signed as version 0.1.0, but the update offers "
       "version 0.2.0",
       true},
      {server_.url("/old"), release_sig("MZ old release", true, "0.1.0"),
       "The update was refused: the installer is signed as version 0.1.0", true},
  };
  for (const Case& k : cases) {
    // Built by hand instead of with update_for, because the rows hold complete addresses and some
    // of them are not on the test server.
    AvailableUpdate u;
    u.version = "0.2.0";
    u.entry = {k.url, k.signature};
    auto d = download(*c, u);
    EXPECT_FALSE(d.result.ok()) << k.url;
    if (d.result.ok()) continue;
    EXPECT_TRUE(d.result.error().starts_with(k.error)) << k.url << ": " << d.result.error();
    EXPECT_EQ(!d.events.empty(), k.events) << k.url;
    // The version in the signature is checked after the whole body has come in, so those rows may
    // report Finished. In the others the download breaks off or never starts, and Finished would
    // tell the page it was complete.
    if (!std::string_view(k.error).starts_with("The update was refused")) {
      for (const auto& e : d.events) EXPECT_NE(e.kind, DownloadEvent::Kind::Finished) << k.url;
    }
  }
}

}  // namespace
}  // namespace lumora::updater

namespace lumora::updater {
namespace {

// The records the page receives.
TEST(UpdaterWire, EventsAndTheAvailableUpdate) {
  using K = DownloadEvent::Kind;
  EXPECT_EQ(event_json({K::Started, 1234, 0}),
            json::parse(R"({"event":"Started","data":{"contentLength":1234}})"));
  // An unknown length is sent as an explicit null, so the page finds the key in either case.
  EXPECT_EQ(event_json({K::Started, std::nullopt, 0}),
            json::parse(R"({"event":"Started","data":{"contentLength":null}})"));
  EXPECT_EQ(event_json({K::Progress, std::nullopt, 65536}),
            json::parse(R"({"event":"Progress","data":{"chunkLength":65536}})"));
  EXPECT_EQ(event_json({K::Finished, std::nullopt, 0}), json::parse(R"({"event":"Finished"})"));

  // The date stays unset and must come out as null. The raw manifest passes through with its "v"
  // while the version field has none.
  AvailableUpdate u;
  u.current_version = "0.1.5";
  u.version = "0.2.0";
  u.body = "Fixes";
  u.raw_json = json::parse(R"({"version":"v0.2.0","notes":"Fixes"})");
  EXPECT_EQ(available_json(u, 3), json::parse(R"({"rid":3,"currentVersion":"0.1.5",
    "version":"0.2.0","date":null,"body":"Fixes","rawJson":{"version":"v0.2.0","notes":"Fixes"}})"));
}

}  // namespace
}  // namespace lumora::updater

namespace lumora::updater {
namespace {

// Runs posted work on the test's thread, as the host's main loop would.
struct MainLoop : host::StubHost {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> queue;

  // Called from task threads as well as from the test's own thread. It only queues the work and
  // never runs it here, which keeps replies and channel events on the thread that pumps.
  void post(std::function<void()> fn) override {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(fn));
    ready.notify_one();
  }

  // Runs posted work until `done` holds.
  void pump_until(const std::function<bool()>& done) {
    // The condition is looked at only between two pieces of work, and the wait is for the queue
    // alone. It therefore has to be something posted work brings about; otherwise this blocks for
    // good.
    while (!done()) {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return !queue.empty(); });
      auto fn = std::move(queue.front());
      queue.pop_front();
      // Unlocked before the call, because the work may post again and the mutex is not recursive.
      lock.unlock();
      fn();
    }
  }
};

struct Answer : bridge::Reply::Sink {
  // Not owned: the target must outlive every copy of the reply, including those still waiting in
  // the loop's queue.
  std::optional<json>* out;
  explicit Answer(std::optional<json>* o) : out(o) {}
  void value(json v) override { *out = std::move(v); }
  void bytes(bridge::Bytes) override {}
  // Kept as an object with the key "failure", so a test can compare a refusal in the same way as a
  // normal answer.
  void failure(std::string m) override { *out = json{{"failure", m}}; }
};

// A callback channel that keeps what it was sent; main thread only.
struct Recorded : bridge::Channel {
  std::vector<json> messages;
  bool ended = false;
  void send(json message) override { messages.push_back(std::move(message)); }
  void end() override { ended = true; }
};

// The update operations as the page calls them, answered on this thread as on the main one.
struct PageCalls {
  MainLoop loop;
  bridge::Registry registry;
  bridge::CallContext ctx;
  std::shared_ptr<Recorded> events = std::make_shared<Recorded>();
  TaskRunner tasks;  // last: drained before the rest goes, as the application does

  explicit PageCalls(std::shared_ptr<UpdateClient> client) {
    register_operations(registry, loop, tasks, std::move(client));
    ctx.handles = std::make_shared<bridge::HandleTable>();
    // Captures this, as the channel lookup below does, so the object must stay where it was built.
    ctx.post = [this](std::function<void()> fn) { loop.post(std::move(fn)); };
    // Any valid channel reference leads to the one recorder, whatever its number; anything else
    // gives no channel.
    ctx.channel = [this](const json& ref) -> std::shared_ptr<bridge::Channel> {
      return bridge::channel_id(ref) ? events : nullptr;
    };
  }
  // Starts an operation; its answer, when it comes, goes to `answer`.
  void start(const char* op, const json& args, std::optional<json>& answer) {
    (*registry.find(op))(args, ctx, bridge::Reply(std::make_shared<Answer>(&answer)));
  }
  // Starts the operation and runs the loop until its reply arrives. A downloadAndInstallUpdate
  // that succeeds is never answered, so calling it this way would not return.
  json call(const char* op, const json& args = json::object()) {
    std::optional<json> answer;
    start(op, args, answer);
    loop.pump_until([&] { return answer.has_value(); });
    return *answer;
  }
};

TEST_F(Client, EachCheckEndsThePreviousChecksUpdate) {
  server_.route("/updates/latest.json", content(kFlat));
  PageCalls page(client({server_.url("/updates/latest.json")}));
  const auto check = [&] {
    const json answer = page.call("checkForUpdate");
    EXPECT_EQ(answer["version"], "0.2.0") << answer.dump();
    EXPECT_EQ(answer["rawJson"], json::parse(kFlat));
    return answer["rid"].get<std::uint32_t>();
  };
  // Counts how many of the given handles still lead to an object in the table.
  const auto alive = [&](const std::vector<std::uint32_t>& rids) {
    std::size_t n = 0;
    for (auto rid : rids) n += page.ctx.handles->get(rid) != nullptr;
    return n;
  };

  std::vector<std::uint32_t> rids;
  // Five checks give five handles, and each check after the first has to drop the one before it,
  // leaving only the last.
  for (int i = 0; i < 5; ++i) rids.push_back(check());
  EXPECT_EQ(alive(rids), 1u);
  EXPECT_NE(page.ctx.handles->get(rids.back()), nullptr);

  // A handle the page released, and taken again by something else, is left alone.
  struct Other : bridge::Resource {};
  page.ctx.handles->take(rids.back());
  const std::uint32_t other = page.ctx.handles->add(std::make_shared<Other>());
  // This check finds its predecessor already released, so it has nothing to take and must leave
  // the other object in the table.
  rids.push_back(check());
  EXPECT_NE(page.ctx.handles->get(other), nullptr);
  EXPECT_EQ(alive(rids), 1u);
}

TEST_F(Client, InstallingNeedsTheSameUpdatesDownloadFirst) {
  server_.route("/updates/latest.json", content(kFlat));
  PageCalls page(client({server_.url("/updates/latest.json")}));
  const json found = page.call("checkForUpdate");
  // The handle is valid but holds no bytes yet. The next call uses a number that was never handed
  // out and fails earlier, at the lookup of the handle.
  EXPECT_EQ(page.call("installUpdate", {{"rid", found["rid"]}}),
            json({{"failure", "Update.install called before Update.download"}}));
  EXPECT_EQ(page.call("installUpdate", {{"rid", 999u}}),
            json({{"failure", "unknown update handle: 999"}}));
}

// The program ends while an installer is still coming: the runner's drain cancels the
// download, its task ends, and nothing it holds is used after the page's objects go (the
// sanitizer build runs this too).
TEST_F(Client, EndingTheProgramDuringADownloadStopsIt) {
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  server_.route("/updates/latest.json",
                content(R"({"version":"0.2.0","url":")" + server_.url("/slow.exe") +
                        R"(","signature":"c2ln"})"));
  server_.route("/slow.exe", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/octet-stream", [&](std::size_t offset, httplib::DataSink& sink) {
          // Two bytes go out at once, enough for the client to send Started and a first Progress
          // before the download stalls.
          if (offset == 0) return sink.write("MZ", 2);
          // Holds the rest back until the client goes away or the test ends.
          std::unique_lock lock(mutex);
          // Waits in steps of 50 ms so that a client that has gone is noticed. Returning true
          // without writing brings another call with the same offset and keeps the response open;
          // false ends it.
          cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return released; });
          return !released && sink.is_writable();
        });
  });

  // Declared outside the block, because the reply keeps a pointer to it and may still sit in the
  // queue when the page's objects are destroyed.
  std::optional<json> answer;
  {
    PageCalls page(client({server_.url("/updates/latest.json")}));
    const json found = page.call("checkForUpdate");
    ASSERT_TRUE(found.contains("rid")) << found.dump();
    page.start("downloadUpdate", {{"rid", found["rid"]}, {"onEvent", {{"__channel", 1u}}}}, answer);
    // Also stops on an early answer, so a download that fails at once is reported by the next line
    // instead of leaving the test waiting.
    page.loop.pump_until([&] { return page.events->messages.size() >= 2 || answer.has_value(); });
    ASSERT_FALSE(answer.has_value()) << answer->dump();
    EXPECT_EQ(page.events->messages[0]["event"], "Started");
    EXPECT_EQ(page.events->messages[1]["data"]["chunkLength"], 2);

    page.tasks.drain();  // as at the end of the program: returns once the task has ended
    EXPECT_FALSE(answer.has_value());  // its answer is posted, and nobody runs it any more
  }
  {
    // Released only after the page is gone, so it was the drain that ended the download and not
    // the server closing the response.
    std::lock_guard lock(mutex);
    released = true;
  }
  cv.notify_all();
}

}  // namespace
}  // namespace lumora::updater
