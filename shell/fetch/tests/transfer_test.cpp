// The transfer's phases without a network: each transition, the callbacks it hands back, and
// the answers of calls made in the wrong phase.
#include "shell/fetch/transfer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumora::fetch {
namespace {

// Nothing here connects, so the host is only text.
std::shared_ptr<Transfer> prepared() {
  PreparedRequest r;
  r.method = "GET";
  r.url = "https://kick.example/api/v2/channels/x";
  return std::make_shared<Transfer>(std::move(r));
}

// The last answer a callback got: "ok", "end", a chunk's text, or the failure's message.
struct Seen {
  // Empty until a callback has run, which lets a test see that no answer was given yet.
  std::optional<std::string> head, chunk;
  // The callbacks hold this, so a Seen must outlive each Deferred that may answer it.
  HeadDone on_head() {
    return [this](Result<ResponseHead> h) { head = h ? std::string("ok") : h.error(); };
  }
  ChunkDone on_chunk() {
    return [this](Result<Bytes> c) {
      if (!c)
        chunk = c.error();
      else if (*c == Bytes{1})
        chunk = "end";
      else
        chunk = std::string(c->begin(), c->end() - 1);
    };
  }
};

ResponseHead ok_head() { return ResponseHead{200, "OK", "https://kick.example/", {}}; }

TEST(Transfer, SendHeadBodyEnd) {
  auto t = prepared();
  Seen seen;
  auto sent = t->send(seen.on_head());
  EXPECT_TRUE(sent.to_network);
  EXPECT_FALSE(sent.then);
  EXPECT_TRUE(t->waiting());
  run(t->head(ok_head()));
  EXPECT_EQ(seen.head, "ok");

  // A read waits for data; the data answers it outside the lock, through the Deferred.
  auto reading = t->read(seen.on_chunk());
  EXPECT_FALSE(reading.then);
  auto [take, then] = t->body("abc", 3);
  EXPECT_EQ(take, Transfer::Take::Taken);
  // body() only hands the answer back; the reader hears nothing until the Deferred runs.
  EXPECT_FALSE(seen.chunk);
  run(then);
  EXPECT_EQ(seen.chunk, "abc");

  run(t->ended(std::nullopt));
  run(t->read(seen.on_chunk()).then);
  EXPECT_EQ(seen.chunk, "end");
  // The end marker was handed out once and finished the transfer, so a further read is an error,
  // not a second end.
  run(t->read(seen.on_chunk()).then);
  EXPECT_EQ(seen.chunk, "response body is not readable");
}

TEST(Transfer, CancelInEachPhase) {
  {
    // Cancelled before sending: there is no callback to answer yet, so the later send reports it.
    auto t = prepared();
    EXPECT_FALSE(t->cancel().from_network);
    Seen seen;
    auto sent = t->send(seen.on_head());
    EXPECT_FALSE(sent.to_network);
    run(sent.then);
    EXPECT_EQ(seen.head, "Request canceled");
  }
  {
    // Cancelled while waiting for the head: the stored head callback gets the answer.
    auto t = prepared();
    Seen seen;
    t->send(seen.on_head());
    auto stopped = t->cancel();
    EXPECT_TRUE(stopped.from_network);
    EXPECT_FALSE(seen.head);
    run(stopped.then);
    EXPECT_EQ(seen.head, "Request canceled");
    EXPECT_FALSE(t->head(ok_head())) << "a late head goes nowhere";
  }
  {
    // Cancelled while a body read waits: that read gets the answer, and later bytes are turned
    // away.
    auto t = prepared();
    Seen seen;
    t->send(seen.on_head());
    run(t->head(ok_head()));
    t->read(seen.on_chunk());
    run(t->cancel().then);
    EXPECT_EQ(seen.chunk, "Request canceled");
    EXPECT_EQ(t->body("x", 1).first, Transfer::Take::Gone);
    EXPECT_FALSE(t->cancel().from_network) << "once is enough";
  }
}

TEST(Transfer, WrongPhaseAnswersAndBackPressure) {
  auto t = prepared();
  Seen seen;
  t->send(seen.on_head());
  // The refused send answers its own callback; the first one stays stored and gets the head below.
  run(t->send(seen.on_head()).then);
  EXPECT_EQ(seen.head, "request was already sent");
  run(t->head(ok_head()));

  t->read(seen.on_chunk());
  run(t->read(seen.on_chunk()).then);
  EXPECT_EQ(seen.chunk, "a body read is already waiting");
  // The first read was still waiting, so it takes this byte and leaves the buffer empty for the
  // count below.
  run(t->body("x", 1).second);

  // Past the buffer the transfer asks to pause; the next read resumes it.
  const std::string block(1 << 20, 'b');
  Transfer::Take take = Transfer::Take::Taken;
  // Eight blocks of 1 MiB are taken and the ninth finds 8 MiB waiting, so it gets Full. The bound
  // of 16 ends the loop if that never happens.
  for (int i = 0; i < 16 && take == Transfer::Take::Taken; ++i)
    take = t->body(block.data(), block.size()).first;
  EXPECT_EQ(take, Transfer::Take::Full);
  auto reading = t->read(seen.on_chunk());
  EXPECT_TRUE(reading.resume);
  run(reading.then);
  EXPECT_EQ(seen.chunk->size(), 2u << 20) << "one read hands over at most 2 MiB";

  run(t->ended("error decoding response body: reset"));
  // An error does not discard what is buffered: the 6 MiB left go out in three reads, and the
  // fourth gets the error.
  for (int i = 0; i < 8 && seen.chunk != "error decoding response body: reset"; ++i)
    run(t->read(seen.on_chunk()).then);
  EXPECT_EQ(seen.chunk, "error decoding response body: reset");
}

TEST(Transfer, FailedHeadAndDataUrls) {
  auto t = prepared();
  Seen seen;
  t->send(seen.on_head());
  run(t->head(fail("error sending request for url (x): refused")));
  EXPECT_EQ(seen.head, "error sending request for url (x): refused");
  // A failed head already finished the transfer, so nothing is left to stop.
  EXPECT_FALSE(t->cancel().from_network);

  PreparedRequest r;
  r.method = "GET";
  r.url = "data:text/plain,hi";
  r.data_url = DataUrl{"text/plain", {'h', 'i'}};
  auto d = std::make_shared<Transfer>(std::move(r));
  auto sent = d->send(seen.on_head());
  // A data URL is answered from the request itself, head and body, without the network.
  EXPECT_FALSE(sent.to_network);
  run(sent.then);
  EXPECT_EQ(seen.head, "ok");
  run(d->read(seen.on_chunk()).then);
  EXPECT_EQ(seen.chunk, "hi");
}

}  // namespace
}  // namespace lumora::fetch
