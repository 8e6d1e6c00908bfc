/*
 * Drives the dispatcher as a page would: JSON text goes in through handle(), and the answers, the
 * scripts sent to the view and the posted work are recorded for checking. The fixture registers
 * small operations that answer at once, late, twice, by exception or alongside a channel. Posted
 * work waits in the fake host until a test runs it, so a test can close the view or change its
 * page between a call and its late answer.
 */
#include "shell/bridge/dispatcher.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <set>
#include <stdexcept>

#include "shell/bridge/call.hpp"
#include "shell/host/app_uri.hpp"

namespace lumora::bridge {
namespace {

// A host with no windows: it records what the dispatcher asks of it.
class FakeHost : public host::Host {
 public:
  std::set<ViewId> alive{1, 2};
  std::vector<std::string> evals;
  // Held, not run, and kept after a test has run them, so the second posted function is posted[1]
  // even when posted[0] is done.
  std::vector<std::function<void()>> posted;

  void add_page_script(std::string) override {}
  Result<void> open_window(const host::WindowOptions&) override { return {}; }
  std::vector<std::string> window_labels() const override { return {}; }
  bool close_window(const std::string&, std::function<void()>) override { return false; }
  bool view_alive(ViewId view) const override { return alive.count(view) > 0; }
  void eval(ViewId, const std::string& script) override { evals.push_back(script); }
  void post(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
  void quit(int) override {}
  int run() override { return 0; }
};

// Counts values and failures alike, so a call answered twice shows as 2 and a dropped answer as 0.
struct Outcome {
  int answers = 0;
  std::string value;    // JSON text
  std::string failure;  // message
};

struct Flag : Resource {
  bool* destroyed;
  explicit Flag(bool* d) : destroyed(d) {}
  ~Flag() override { *destroyed = true; }
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    add_builtin_operations(registry);
    registry.add(OperationName("echo"),
                 [](const Json& args, CallContext&, Reply reply) { reply.ok(args); });
    registry.add(OperationName("bytes"), [](const Json&, CallContext&, Reply reply) {
      reply.bytes({0, 1, 0xff});
      reply.ok("ignored: a reply answers once");
    });
    registry.add(OperationName("boom"),
                 [](const Json&, CallContext&, Reply) { throw std::runtime_error("kaput"); });
    registry.add(OperationName("keep"), [this](const Json&, CallContext& ctx, Reply reply) {
      reply.ok(ctx.handles->add(std::make_shared<Flag>(&destroyed)));
    });
    registry.add(OperationName("later"), [](const Json&, CallContext& ctx, Reply reply) {
      ctx.post([reply]() mutable { reply.ok("done"); });
    });
    registry.add(OperationName("stream"), [](const Json& args, CallContext& ctx, Reply reply) {
      auto channel = ctx.channel(args["onEvent"]);
      if (!channel) return reply.fail("no channel");
      channel->send("a");
      channel->send(Json{{"n", 2}});
      channel->end();
      channel->send("after the end");
      reply.ok();
    });
  }

  // Sends one message from a top frame and returns a copy of the outcome as it stands when
  // handle() returns. A later answer shows through last, not in the copy; the callbacks share
  // ownership of the Outcome, so it outlives this function.
  Outcome call(std::string body, ViewId view = 1, std::string label = "main",
               std::string uri = host::app_origin() + "/") {
    auto out = std::make_shared<Outcome>();
    host::Message m{view, std::move(label), std::move(uri), true, std::move(body)};
    dispatcher.handle(m, {[out](std::string v) { out->answers++, out->value = v; },
                          [out](std::string f) { out->answers++, out->failure = f; }});
    last = out;
    return *out;
  }

  Registry registry;
  FakeHost host;
  Dispatcher dispatcher{registry, host};
  std::shared_ptr<Outcome> last;
  bool destroyed = false;
};

TEST_F(DispatcherTest, MalformedMessagesAreRefused) {
  struct Case {
    const char* body;
    const char* failure;
  };
  // Absent args are accepted, as the boom row shows by reaching its operation; args of another
  // type are not. The last two rows are well-formed calls that must still end in exactly one
  // failure.
  const Case cases[] = {
      {"", "malformed bridge message: not JSON"},
      {"{\"cmd\":", "malformed bridge message: not JSON"},
      {"[1,2]", "malformed bridge message: not an object"},
      {"{\"args\":{}}", "malformed bridge message: no operation name"},
      {"{\"cmd\":7}", "malformed bridge message: no operation name"},
      {"{\"cmd\":\"\"}", "malformed bridge message: no operation name"},
      {"{\"cmd\":\"echo\",\"args\":[1]}", "malformed bridge message: arguments are not a record"},
      {"{\"cmd\":\"echo\",\"args\":\"x\"}", "malformed bridge message: arguments are not a record"},
      {"{\"cmd\":\"nope\",\"args\":{}}", "unknown native operation: nope"},
      {"{\"cmd\":\"boom\"}", "internal error in boom: kaput"},
  };
  for (const Case& c : cases) {
    Outcome o = call(c.body);
    EXPECT_EQ(o.answers, 1) << c.body;
    EXPECT_EQ(o.failure, c.failure) << c.body;
  }
}

TEST_F(DispatcherTest, OversizedAndDeeplyNestedMessagesAreRefused) {
  // The message object and args are two levels by themselves, so the text nests depth + 2 deep:
  // kMaxCallDepth - 2 lands exactly on the limit and kMaxCallDepth - 1 goes one over.
  auto nested = [](int depth) {
    return std::string(R"({"cmd":"echo","args":{"a":)") + std::string(depth, '[') +
           std::string(depth, ']') + "}}";
  };
  EXPECT_EQ(call(nested(kMaxCallDepth - 2)).failure, "");
  EXPECT_EQ(call(nested(kMaxCallDepth - 1)).failure, "malformed bridge message: nested too deeply");
  EXPECT_EQ(call(nested(100000)).failure, "malformed bridge message: nested too deeply");
  // Brackets inside strings, escaped quotes included, are text, not nesting.
  std::string brackets(200, '[');
  EXPECT_EQ(call(R"({"cmd":"echo","args":{"s":"\")" + brackets + R"("}})").failure, "");
  std::string huge = R"({"cmd":"echo","args":{"s":")" + std::string(kMaxCallBytes, 'x') + R"("}})";
  EXPECT_EQ(call(huge).failure, "malformed bridge message: too large");
}

TEST_F(DispatcherTest, CallsOutsideThePermissionSetNeverReachAnOperation) {
  bool reached = false;
  registry.add(OperationName("spy"),
               [&](const Json&, CallContext&, Reply reply) { reached = true, reply.ok(); });
  EXPECT_NE(call(R"({"cmd":"spy"})", 2, "kick-oauth").failure, "");
  EXPECT_NE(call(R"({"cmd":"spy"})", 1, "main", "https://localhost:47802/").failure, "");
  // Built by hand because call() sets the top-frame field to true.
  host::Message frame{1, "main", host::app_origin() + "/", false, R"({"cmd":"spy"})"};
  std::string failure;
  dispatcher.handle(frame, {[](std::string) {}, [&](std::string f) { failure = f; }});
  EXPECT_NE(failure, "");
  EXPECT_FALSE(reached);
}

TEST_F(DispatcherTest, AnswersValuesAndBytes) {
  EXPECT_EQ(call(R"({"cmd":"echo","args":{"a":[1,"\u00e9"]}})").value, R"({"a":[1,"é"]})");
  EXPECT_EQ(call(R"({"cmd":"echo"})").value, "{}");
  Outcome bytes = call(R"({"cmd":"bytes"})");
  EXPECT_EQ(bytes.answers, 1);
  // The bytes 00 01 ff are 24 bits, cut into the 6-bit values 0, 0, 7 and 63: A, A, H and /.
  EXPECT_EQ(bytes.value, R"({"__bytes":"AAH/"})");
}

// The byte answer's own encoder against libsodium's, across every tail length and byte value.
TEST(BytesJsonText, IsTheJsonOfTheBase64Record) {
  Bytes all(256 + 2);
  // Counts down from 255 to 0 and starts again, so the first 256 bytes hold each value once;
  // lengths 256, 257 and 258 leave 1, 2 and 0 bytes after the last full group of three.
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(255 - i % 256);
  for (std::size_t len : {0, 1, 2, 3, 4, 5, 6, 7, 256, 257, 258}) {
    const Bytes b(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(len));
    // The encoded length includes the terminating NUL that sodium_bin2base64 writes, 5 for 3 bytes
    // of input, so the last char is dropped before comparing.
    std::string expected(sodium_base64_ENCODED_LEN(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(expected.data(), expected.size(), b.data(), len,
                      sodium_base64_VARIANT_ORIGINAL);
    expected.pop_back();
    EXPECT_EQ(bytes_json_text(b), to_json_text(Json{{"__bytes", expected}})) << len << " bytes";
  }
}

TEST_F(DispatcherTest, HandlesBelongToTheirViewAndDieWithIt) {
  EXPECT_EQ(call(R"({"cmd":"keep"})", 1).value, "1");
  EXPECT_EQ(call(R"({"cmd":"keep"})", 1).value, "2");
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(call(R"({"cmd":"closeHandle","args":{"rid":1}})").value, "null");
  EXPECT_TRUE(destroyed);
  // Both Flags write to the same bool, so it is cleared to let the drop_view check see handle 2
  // go.
  destroyed = false;
  EXPECT_EQ(call(R"({"cmd":"closeHandle","args":{"rid":1}})").value, "null");  // already gone
  EXPECT_NE(call(R"({"cmd":"closeHandle","args":{"rid":"1"}})").failure, "");
  dispatcher.drop_view(1);
  EXPECT_TRUE(destroyed);
}

TEST_F(DispatcherTest, LateAnswersAreDroppedWhenTheViewIsGone) {
  call(R"({"cmd":"later"})");
  ASSERT_EQ(host.posted.size(), 1u);
  host.posted[0]();
  EXPECT_EQ(last->value, "\"done\"");

  call(R"({"cmd":"later"})");
  // The view goes between the call and its answer; last is now the second call's Outcome and must
  // stay at 0 answers.
  host.alive.erase(1);
  host.posted[1]();
  EXPECT_EQ(last->answers, 0);
}

TEST_F(DispatcherTest, ChannelsDeliverIndexedMessagesThenTheEnd) {
  call(R"({"cmd":"stream","args":{"onEvent":{"__channel":7}}})");
  ASSERT_EQ(host.evals.size(), 3u);
  EXPECT_EQ(host.evals[0],
            R"(window.__LUMORA__&&window.__LUMORA__.__deliver(7,{"index":0,"message":"a"}))");
  EXPECT_EQ(host.evals[1],
            R"(window.__LUMORA__&&window.__LUMORA__.__deliver(7,{"index":1,"message":{"n":2}}))");
  // The end takes the next index after the messages, 2 here, and the send made after it adds no
  // fourth script.
  EXPECT_EQ(host.evals[2],
            R"(window.__LUMORA__&&window.__LUMORA__.__deliver(7,{"end":true,"index":2}))");
  // A negative id, an id given as text, a bare number and a record with another key must each
  // yield no channel.
  for (const char* ref : {R"({"__channel":-1})", R"({"__channel":"7"})", R"(7)", R"({"id":7})"}) {
    EXPECT_EQ(call(std::string(R"({"cmd":"stream","args":{"onEvent":)") + ref + "}}").failure,
              "no channel")
        << ref;
  }
}

// A view that shows a new document keeps nothing of the old one: its handles are released,
// and answers, posted work and channel messages meant for the old document go nowhere.
TEST_F(DispatcherTest, APageChangeEndsWhatTheOldPageHeld) {
  std::shared_ptr<Channel> channel;
  registry.add(OperationName("subscribe"), [&](const Json& args, CallContext& ctx, Reply reply) {
    channel = ctx.channel(args.at("onEvent"));
    reply.ok();
  });
  call(R"({"cmd":"keep"})");
  call(R"({"cmd":"subscribe","args":{"onEvent":{"__channel":1}}})");
  call(R"({"cmd":"later"})");
  // Taken now because the next call() replaces last.
  auto pending = last;
  bool posted_ran = false;
  registry.add(OperationName("post"), [&](const Json&, CallContext& ctx, Reply reply) {
    ctx.post([&] { posted_ran = true; });
    reply.ok();
  });
  call(R"({"cmd":"post"})");

  // View 1 is still alive to the host here, so view_alive cannot be what stops the old work; that
  // work has to be tied to the document.
  dispatcher.page_changed(1);
  EXPECT_TRUE(destroyed);
  channel->send("for the old page");
  channel->end();
  for (auto& fn : host.posted) fn();
  EXPECT_TRUE(host.evals.empty());
  EXPECT_EQ(pending->answers, 0);
  EXPECT_FALSE(posted_ran);

  // The new document starts with fresh handles and working channels.
  EXPECT_EQ(call(R"({"cmd":"keep"})").value, "1");
  // Uses the same channel id as the old page, yet the one script recorded is the new page's.
  call(R"({"cmd":"subscribe","args":{"onEvent":{"__channel":1}}})");
  channel->send("for the new page");
  EXPECT_EQ(host.evals.size(), 1u);
}

}  // namespace
}  // namespace lumora::bridge
