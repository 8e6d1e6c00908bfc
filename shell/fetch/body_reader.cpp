/*
 * Answers a page's body reads one at a time while keeping one piece fetched ahead. next() takes
 * the ready piece or leaves its reply waiting; arrived() hands a new piece to the waiting reply or
 * stores it, and a fetch follows each delivered piece unless it was the last. The mutex guards
 * this shared state.
 */
#include "shell/fetch/body_reader.hpp"

#include <utility>

#include "shell/bridge/call.hpp"

namespace lumora::fetch {

BodyReader::BodyReader(std::shared_ptr<Transfer> t, std::weak_ptr<Engine> engine, Post post)
    : transfer_(std::move(t)), engine_(std::move(engine)), post_(std::move(post)) {}

void BodyReader::without_text() {
  std::lock_guard lock(mutex_);
  as_text_ = false;
}

void BodyReader::next(bridge::Reply reply, std::function<void()> at_end) {
  auto self = shared_from_this();  // at_end may release the handle that holds this reader
  std::optional<Waiting> asked = Waiting{std::move(reply), std::move(at_end)};
  std::optional<Piece> piece;
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    if (waiting_) return asked->reply.fail("a body read is already waiting");
    if (ready_) {
      piece = std::exchange(ready_, std::nullopt);
      start = !piece->last;  // the one after it, ahead of the page again
    } else {
      waiting_ = std::exchange(asked, std::nullopt);
      start = !in_flight_;
    }
    if (start) in_flight_ = true;
  }
  // Called without the lock: when the engine is gone, fetch() calls arrived() directly, which
  // locks mutex_ itself. in_flight_ is already set, so no second read can start meanwhile.
  if (start) fetch();
  if (piece) answer(std::move(*asked), std::move(*piece));
}

void BodyReader::fetch() {
  auto engine = engine_.lock();
  if (!engine) {
    arrived(Piece{fail("the native fetch has stopped"), true});
    return;
  }
  engine->read(transfer_, [self = shared_from_this()](Result<Bytes> chunk) {
    if (!chunk) return self->arrived(Piece{chunk.failure(), true});
    // A chunk of the single byte 1 marks the end; it is still delivered as bytes.
    bool last = chunk->size() == 1 && (*chunk)[0] == 1;
    bool as_text;
    {
      std::lock_guard lock(self->mutex_);
      as_text = self->as_text_;
    }
    std::string text = as_text ? bridge::bytes_json_text(*chunk) : std::string();
    self->arrived(Piece{bridge::EncodedBytes{std::move(*chunk), std::move(text)}, last});
  });
}

void BodyReader::arrived(Piece piece) {
  std::optional<Waiting> waiting;
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    in_flight_ = false;
    if (!waiting_) {
      ready_ = std::move(piece);
      return;
    }
    waiting = std::exchange(waiting_, std::nullopt);
    start = !piece.last;
    if (start) in_flight_ = true;
  }
  if (start) fetch();
  post_([w = std::make_shared<Waiting>(std::move(*waiting)),
         p = std::make_shared<Piece>(std::move(piece))]() mutable {
    answer(std::move(*w), std::move(*p));
  });
}

void BodyReader::answer(Waiting w, Piece piece) {
  if (!piece.chunk) return w.reply.fail(piece.chunk.error());
  // Runs before the reply, so the work of at_end is done when the page learns of the end; a failed
  // piece returns above without it.
  if (piece.last && w.at_end) w.at_end();
  w.reply.bytes(std::move(*piece.chunk));
}

}  // namespace lumora::fetch
