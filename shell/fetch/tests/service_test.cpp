// The native fetch's bridge operations: argument checks, handle life, and a whole exchange.
#include "shell/fetch/service.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <variant>

#include "shell/bridge/call.hpp"
#include "test_server.hpp"

namespace lumora::fetch {
namespace {

using bridge::Json;

// Stands in for the main thread: posted work waits here until the test pumps it.
struct MainQueue {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> work;
  // Posted work is queued in order and runs only when a test calls pump_one.
  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(m);
      work.push_back(std::move(fn));
    }
    cv.notify_all();
  }
  // Runs at most one piece of work. After ten seconds with an empty queue it returns without
  // running anything, so callers that need an answer loop on their own condition.
  void pump_one() {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return !work.empty(); });
    if (work.empty()) return;
    auto fn = std::move(work.front());
    work.pop_front();
    // Released before fn runs, because fn may post more work and post takes the same non-recursive
    // mutex.
    lock.unlock();
    fn();
  }
};

using Answer = std::variant<std::monostate, Json, bridge::Bytes, std::string>;

// Stores an operation's answer through out, where the variant's alternative tells its kind. A
// string result arrives as Json, so a bare std::string in the variant means failure, and
// std::monostate means no answer yet.
struct Capture : bridge::Reply::Sink {
  Answer* out;
  int* encoded_answers;
  Capture(Answer* o, int* e) : out(o), encoded_answers(e) {}
  void value(Json v) override { *out = std::move(v); }
  void bytes(bridge::Bytes b) override { *out = std::move(b); }
  // Byte answers whose text was made before they reached the main thread.
  void encoded(bridge::EncodedBytes b) override {
    // Counted only if the prepared text equals a fresh encoding of the raw bytes, so the counter
    // checks the content as well as the route.
    if (b.text == bridge::bytes_json_text(b.raw)) ++*encoded_answers;
    *out = std::move(b.raw);
  }
  void failure(std::string m) override { *out = std::move(m); }
};

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder.
    folder_ =
        std::filesystem::temp_directory_path() / ("lumora-service-" + std::to_string(::getpid()));
    // Process ids are reused, so an earlier run may have left a folder of this name.
    std::filesystem::remove_all(folder_);
    auto s = FetchService::start({folder_, "localhost", testing::cert_pem()});
    ASSERT_TRUE(s.ok()) << s.error();
    service_ = *s;
    service_->register_operations(registry_);
  }
  void TearDown() override {
    // The service was started on this folder, so it stops before the folder goes.
    service_->shutdown();
    std::filesystem::remove_all(folder_);
  }

  // Each call gets the same view and origin; the handle table is what decides which handles it can
  // see.
  bridge::CallContext context(std::shared_ptr<bridge::HandleTable> handles) {
    bridge::CallContext ctx;
    ctx.view = 1;
    ctx.origin = "lumora://app";
    ctx.handles = std::move(handles);
    ctx.post = [this](std::function<void()> fn) { main_.post(std::move(fn)); };
    return ctx;
  }

  // Calls an operation and pumps the main queue until it has answered.
  Answer call(const std::string& op, const Json& args,
              std::shared_ptr<bridge::HandleTable> handles = nullptr) {
    // Capture writes to this local by address, so the function must not return before the answer
    // is in.
    Answer out;
    auto ctx = context(handles ? handles : handles_);
    // Without serve_body in the context, bodies can only be read through readBodyChunk.
    if (serving_) {
      ctx.serve_body = [this](std::weak_ptr<BodySource> body) {
        // Held weakly, so the fixture never keeps a body alive and expired() shows whether the
        // service let go of it.
        served_ = std::move(body);
        return std::string("lumora://app/.body/x");
      };
    }
    (*registry_.find(op))(args, ctx,
                          bridge::Reply(std::make_shared<Capture>(&out, &encoded_answers_)));
    while (std::holds_alternative<std::monostate>(out)) main_.pump_one();
    return out;
  }

  // Gives a fixed text for any other answer, so a comparison fails with a readable message instead
  // of std::get throwing.
  static std::string failure(const Answer& a) {
    return std::holds_alternative<std::string>(a) ? std::get<std::string>(a) : "(no failure)";
  }

  testing::TestServer server_;
  std::filesystem::path folder_;
  std::shared_ptr<FetchService> service_;
  bridge::Registry registry_;
  std::shared_ptr<bridge::HandleTable> handles_ = std::make_shared<bridge::HandleTable>();
  MainQueue main_;
  // Adds up over all calls of one test and is never reset.
  int encoded_answers_ = 0;
  bool serving_ = false;  // the host serves bodies to the page
  std::weak_ptr<BodySource> served_;
};

TEST_F(ServiceTest, WholeExchangeReleasesItsHandles) {
  Json req = {{"method", "GET"},
              {"url", server_.url("/echo")},
              {"headers", Json::array()},
              {"data", nullptr}};
  Answer rid = call("startRequest", req);
  ASSERT_TRUE(std::holds_alternative<Json>(rid)) << failure(rid);
  Answer head = call("sendRequest", {{"rid", std::get<Json>(rid)}});
  ASSERT_TRUE(std::holds_alternative<Json>(head)) << failure(head);
  const Json& h = std::get<Json>(head);
  EXPECT_EQ(h["status"], 200);
  EXPECT_EQ(h["url"], server_.url("/echo"));
  // sendRequest uses up the request handle; the head carries a separate one for the body.
  EXPECT_EQ(handles_->get(std::get<Json>(rid).get<std::uint32_t>()),
            nullptr);  // request handle released

  std::string body;
  for (;;) {
    Answer chunk = call("readBodyChunk", {{"rid", h["rid"]}});
    ASSERT_TRUE(std::holds_alternative<bridge::Bytes>(chunk)) << failure(chunk);
    auto& b = std::get<bridge::Bytes>(chunk);
    // The last byte of a chunk is a tag: 0 after data, 1 alone at the end. A body byte of 1
    // arrives as {1, 0}, so it can't be taken for the end.
    if (b == bridge::Bytes{1}) break;
    body.append(b.begin(), b.end() - 1);
  }
  // /echo answers with the headers it received, so finding the origin here shows that it was sent.
  EXPECT_NE(body.find("lumora://app"), std::string::npos);
  EXPECT_EQ(handles_->get(h["rid"].get<std::uint32_t>()),
            nullptr);  // body handle released at the end
  EXPECT_EQ(failure(call("readBodyChunk", {{"rid", h["rid"]}})),
            "unknown response handle: " + h["rid"].dump());
}

TEST_F(ServiceTest, LargeBodiesArriveWhole) {
  auto open = [&] {
    Json req = {{"method", "GET"},
                {"url", server_.url("/big")},
                {"headers", Json::array()},
                {"data", nullptr}};
    Answer rid = call("startRequest", req);
    Answer head = call("sendRequest", {{"rid", std::get<Json>(rid)}});
    EXPECT_TRUE(std::holds_alternative<Json>(head)) << failure(head);
    return std::get<Json>(head)["rid"];
  };
  Json rid = open();
  std::size_t size = 0, reads = 0;
  bool intact = true;
  // The break skips the increment, so reads counts data chunks and leaves out the end marker.
  for (;; ++reads) {
    Answer chunk = call("readBodyChunk", {{"rid", rid}});
    ASSERT_TRUE(std::holds_alternative<bridge::Bytes>(chunk)) << failure(chunk);
    auto& b = std::get<bridge::Bytes>(chunk);
    if (b == bridge::Bytes{1}) break;
    // Samples the pattern /big generates, where the byte at offset 300 is 300 * 7 % 251 = 92. The
    // bound i + 1 leaves out the tag byte, and size is the offset at which this chunk starts.
    for (std::size_t i = 0; i + 1 < b.size(); i += 4093)
      intact = intact && b[i] == (size + i) * 7 % 251;
    size += b.size() - 1;
  }
  EXPECT_EQ(size, 24u << 20);
  EXPECT_TRUE(intact);
  // The extra one is the end marker, which comes encoded too.
  EXPECT_EQ(encoded_answers_, static_cast<int>(reads) + 1) << "every chunk came encoded";
  EXPECT_EQ(handles_->get(rid.get<std::uint32_t>()), nullptr);

  // Dropped while the next chunk is being read ahead.
  Json other = open();
  ASSERT_TRUE(std::holds_alternative<bridge::Bytes>(call("readBodyChunk", {{"rid", other}})));
  EXPECT_TRUE(std::holds_alternative<Json>(call("cancelBody", {{"rid", other}})));
  EXPECT_EQ(failure(call("readBodyChunk", {{"rid", other}})),
            "unknown response handle: " + other.dump());
}

TEST_F(ServiceTest, ServedBodiesComeAsBytesAndReleaseTheirHandle) {
  // Must be set before the calls, since call() looks at it each time it builds a context.
  serving_ = true;
  auto open = [&](const char* path) {
    Answer rid = call("startRequest", {{"method", "GET"},
                                       {"url", server_.url(path)},
                                       {"headers", Json::array()},
                                       {"data", nullptr}});
    Answer head = call("sendRequest", {{"rid", std::get<Json>(rid)}});
    EXPECT_TRUE(std::holds_alternative<Json>(head)) << failure(head);
    return std::get<Json>(head);
  };
  // Pumps the main queue until the piece arrives. The optional separates no answer yet from an
  // empty piece, which is a real answer.
  auto read = [&](BodySource& body) {
    std::optional<BodySource::Piece> got;
    body.read([&](BodySource::Piece p) { got = std::move(p); });
    while (!got) main_.pump_one();
    return std::move(*got);
  };

  // A small body is cheaper as chunk answers.
  EXPECT_FALSE(open("/echo").contains("body"));

  Json head = open("/big");
  ASSERT_EQ(head["body"], "lumora://app/.body/x");
  // This strong reference keeps the body alive, so it has to be reset before expired() can tell
  // anything.
  auto body = served_.lock();
  ASSERT_TRUE(body);
  std::size_t size = 0;
  bool intact = true;
  for (;;) {
    BodySource::Piece piece = read(*body);
    ASSERT_TRUE(piece.ok()) << piece.error();
    // Pieces carry no tag byte: an empty one is the end, and all of piece->size() is body.
    if (piece->empty()) break;
    for (std::size_t i = 0; i < piece->size(); i += 4093)
      intact = intact && (*piece)[i] == (size + i) * 7 % 251;
    size += piece->size();
  }
  EXPECT_EQ(size, 24u << 20);
  EXPECT_TRUE(intact);
  EXPECT_EQ(encoded_answers_, 0) << "no answer text was made for a served body";
  body.reset();
  EXPECT_TRUE(served_.expired()) << "the end released the body";
  EXPECT_EQ(handles_->get(head["rid"].get<std::uint32_t>()), nullptr);

  // A reader that stops early releases the body, and the transfer with it.
  Json other = open("/big");
  // The second open replaced served_, so this is the new body.
  body = served_.lock();
  // One piece is read first, so that the body is abandoned partway through.
  ASSERT_TRUE(read(*body).ok());
  body->abandon();
  body.reset();
  EXPECT_TRUE(served_.expired());
  EXPECT_EQ(failure(call("readBodyChunk", {{"rid", other["rid"]}})),
            "unknown response handle: " + other["rid"].dump());
}

TEST_F(ServiceTest, BadInputIsAClearError) {
  struct Case {
    const char* op;
    Json args;
    std::string message;
  };
  auto other_view = std::make_shared<bridge::HandleTable>();
  // The handle is issued in other_view while the cases below use handles_, so its number must be
  // unknown there.
  Answer foreign = call(
      "startRequest",
      {{"method", "GET"}, {"url", server_.url("/echo")}, {"headers", Json::array()}}, other_view);
  ASSERT_TRUE(std::holds_alternative<Json>(foreign));
  // A rid of the wrong type or sign is refused as an argument; a well-formed number such as 7 gets
  // as far as the lookup and fails there.
  const Case cases[] = {
      {"startRequest", Json{{"method", 1}}, "invalid argument: method"},
      {"startRequest", Json{{"method", "GET"}, {"url", "https://127.0.0.1/"}},
       "url not allowed on the configured scope: https://127.0.0.1/"},
      {"sendRequest", Json::object(), "invalid argument: rid"},
      {"sendRequest", Json{{"rid", "1"}}, "invalid argument: rid"},
      {"sendRequest", Json{{"rid", 999}}, "unknown request handle: 999"},
      {"sendRequest", Json{{"rid", std::get<Json>(foreign)}},
       "unknown request handle: " + std::get<Json>(foreign).dump()},
      {"readBodyChunk", Json{{"rid", -1}}, "invalid argument: rid"},
      {"readBodyChunk", Json{{"rid", 7}}, "unknown response handle: 7"},
      {"cancelRequest", Json{{"rid", 7}}, "unknown request handle: 7"},
      {"cancelBody", Json{{"rid", 7}}, "unknown response handle: 7"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure(call(c.op, c.args)), c.message) << c.op << " " << c.args.dump();
}

TEST_F(ServiceTest, CancelBeforeSendAndCancelBody) {
  // Leaves out "data", which startRequest accepts as well as null.
  Json req = {{"method", "GET"}, {"url", server_.url("/big")}, {"headers", Json::array()}};
  Json rid = std::get<Json>(call("startRequest", req));
  EXPECT_TRUE(std::holds_alternative<Json>(call("cancelRequest", {{"rid", rid}})));
  // cancelRequest leaves the handle in place, so this call can still report the cancellation; it
  // is sendRequest that then releases it.
  EXPECT_EQ(failure(call("sendRequest", {{"rid", rid}})), "Request canceled");
  EXPECT_EQ(handles_->get(rid.get<std::uint32_t>()), nullptr);

  Json again = std::get<Json>(call("startRequest", req));
  Json head = std::get<Json>(call("sendRequest", {{"rid", again}}));
  // /big is far longer than one chunk, so the cancel below comes in mid-body.
  EXPECT_TRUE(std::holds_alternative<bridge::Bytes>(call("readBodyChunk", {{"rid", head["rid"]}})));
  EXPECT_TRUE(std::holds_alternative<Json>(call("cancelBody", {{"rid", head["rid"]}})));
  EXPECT_EQ(failure(call("readBodyChunk", {{"rid", head["rid"]}})),
            "unknown response handle: " + head["rid"].dump());
}

}  // namespace
}  // namespace lumora::fetch
