/*
 * Moves one request through its phases and buffers its body between the network side and the
 * reader. send leads to waiting, head to streaming, and body and ended then supply what read takes
 * out through take_chunk. The public methods work under one mutex and never run a callback
 * themselves: they return it as a Deferred for the caller to run after the lock is gone. A stored
 * callback is swapped out when it is answered, so it can't be answered twice.
 */
#include "shell/fetch/transfer.hpp"

namespace lumora::fetch {

namespace {

// How much of a body may wait for the reader before the transfer pauses.
constexpr std::size_t kBufferLimit = 8u << 20;
// The most one read hands over.
constexpr std::size_t kChunkLimit = 2u << 20;

// The value sits behind a shared pointer so that copies of the Deferred, such as cancel makes,
// share it. Running moves the value out, so a Deferred is good for one run.
template <class Callback, class Value>
Deferred call(Callback cb, Value v) {
  if (!cb) return {};
  return [cb = std::move(cb), v = std::make_shared<Value>(std::move(v))]() mutable {
    cb(std::move(*v));
  };
}

Result<ResponseHead> canceled() { return fail(std::string(kCanceled)); }

}  // namespace

// The caller must hold mutex_. Buffered data goes first, then the error or the end marker; nullopt
// means nothing has come yet. With 5 MiB buffered, reads get 2, 2 and 1 MiB, each followed by a 0
// byte.
std::optional<Result<Bytes>> Transfer::take_chunk() {
  if (!body_.empty()) {
    Bytes out;
    if (body_.size() <= kChunkLimit) {
      out.swap(body_);
    } else {
      // One more for the tag byte, so push_back need not reallocate.
      out.reserve(kChunkLimit + 1);
      out.assign(body_.begin(), body_.begin() + kChunkLimit);
      body_.erase(body_.begin(), body_.begin() + kChunkLimit);
    }
    out.push_back(0);
    return Result<Bytes>(std::move(out));
  }
  if (!body_done_) return std::nullopt;
  // The phase stays as it is, so later reads get the same error again.
  if (body_error_) return Result<Bytes>(fail(*body_error_));
  phase_ = Phase::Finished;
  return Result<Bytes>(Bytes{1});
}

Transfer::Sent Transfer::send(HeadDone done) {
  std::lock_guard lock(mutex_);
  if (phase_ == Phase::Cancelled) return {false, call(std::move(done), canceled())};
  if (phase_ != Phase::Prepared) {
    return {false, call(std::move(done), Result<ResponseHead>(fail("request was already sent")))};
  }
  if (request_.data_url) {
    // Answered locally: the whole body is already here.
    phase_ = Phase::Streaming;
    wire.head_sent = true;
    body_ = request_.data_url->bytes;
    body_done_ = true;
    ResponseHead head{200, "OK", request_.url, {{"content-type", request_.data_url->media_type}}};
    return {false, call(std::move(done), Result<ResponseHead>(std::move(head)))};
  }
  phase_ = Phase::Waiting;
  on_head_ = std::move(done);
  return {true, {}};
}

Transfer::Stopped Transfer::cancel() {
  std::lock_guard lock(mutex_);
  Stopped out;
  switch (phase_) {
    case Phase::Prepared:
      break;
    case Phase::Waiting:
    case Phase::Streaming: {
      out.from_network = true;
      // Either callback may be unset, and call then gives an empty Deferred.
      Deferred head = call(std::exchange(on_head_, nullptr), canceled());
      Deferred chunk =
          call(std::exchange(on_chunk_, nullptr), Result<Bytes>(fail(std::string(kCanceled))));
      out.then = [head, chunk] {
        run(head);
        run(chunk);
      };
      break;
    }
    case Phase::Finished:
    case Phase::Cancelled:
      return out;
  }
  phase_ = Phase::Cancelled;
  body_.clear();
  return out;
}

Transfer::Reading Transfer::read(ChunkDone done) {
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::Streaming) {
    std::string why =
        phase_ == Phase::Cancelled ? std::string(kCanceled) : "response body is not readable";
    return {false, call(std::move(done), Result<Bytes>(fail(why)))};
  }
  if (on_chunk_) {
    return {false, call(std::move(done), Result<Bytes>(fail("a body read is already waiting")))};
  }
  Reading out;
  // Reports a pause once; the exchange clears it.
  out.resume = std::exchange(paused_, false);
  // Without a chunk the read waits: the transfer keeps the callback for the next one.
  if (auto chunk = take_chunk())
    out.then = call(std::move(done), std::move(*chunk));
  else
    on_chunk_ = std::move(done);
  return out;
}

bool Transfer::waiting() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::Waiting;
}

Deferred Transfer::head(Result<ResponseHead> head) {
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::Waiting) return {};
  phase_ = head ? Phase::Streaming : Phase::Finished;
  return call(std::exchange(on_head_, nullptr), std::move(head));
}

std::pair<Transfer::Take, Deferred> Transfer::body(const char* data, std::size_t len) {
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::Streaming) return {Take::Gone, {}};
  // Checked before adding, so the buffer can pass the limit by one block. On Full none of these
  // bytes are kept, and the caller has to offer them again.
  if (body_.size() >= kBufferLimit) {
    paused_ = true;
    return {Take::Full, {}};
  }
  body_.insert(body_.end(), data, data + len);
  if (!on_chunk_) return {Take::Taken, {}};
  auto chunk = take_chunk();
  return {Take::Taken, call(std::exchange(on_chunk_, nullptr), std::move(*chunk))};
}

Deferred Transfer::ended(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  body_done_ = true;
  body_error_ = std::move(error);
  if (!on_chunk_) return {};
  auto chunk = take_chunk();
  if (!chunk) return {};
  return call(std::exchange(on_chunk_, nullptr), std::move(*chunk));
}

}  // namespace lumora::fetch
