#pragma once
// One native request and its phases, shared by the caller's side and the network thread:
//
//   Prepared --send--> Waiting --head--> Streaming --(body read to its end)--> Finished
//
// and from Prepared, Waiting or Streaming --cancel--> Cancelled. A failed head goes from Waiting
// to Finished. Each transition is one method, taken under the
// transfer's lock; the callbacks it settles come back as one Deferred for the caller to run
// once the lock is released, so no callback ever runs under it.
#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/fetch/engine.hpp"
#include "shell/fetch/response_head.hpp"

namespace lumora::fetch {

class CookieJar;

// Work settled under a transfer's lock, to run after it. Empty: nothing to do.
using Deferred = std::function<void()>;

inline void run(const Deferred& d) {
  if (d) d();
}

class Transfer {
 public:
  enum class Phase { Prepared, Waiting, Streaming, Finished, Cancelled };

  explicit Transfer(PreparedRequest r) : request_(std::move(r)) {}
  const PreparedRequest& request() const { return request_; }

  // The caller's side.
  struct Sent {
    bool to_network = false;  // the network thread must start it
    Deferred then;
  };
  Sent send(HeadDone done);
  struct Stopped {
    bool from_network = false;  // the network thread must drop it
    Deferred then;
  };
  Stopped cancel();
  struct Reading {
    bool resume = false;  // the transfer was paused for this reader
    Deferred then;
  };
  Reading read(ChunkDone done);

  // The network side.
  bool waiting() const;
  // Waiting → Streaming with the head, or → Finished with the failure.
  Deferred head(Result<ResponseHead> head);
  enum class Take { Taken, Full, Gone };  // buffered; pause and offer it again; abort
  std::pair<Take, Deferred> body(const char* data, std::size_t len);
  // The body is complete, or failed with `error`.
  Deferred ended(std::optional<std::string> error);

  // What only the network thread touches, without the lock.
  struct Wire {
    std::string host;               // what the per-host limit counts
    void* easy = nullptr;           // CURL*
    void* header_list = nullptr;    // curl_slist*
    std::array<char, 256> error{};  // libcurl's error buffer (CURL_ERROR_SIZE)
    const std::function<bool(std::string_view)>* hop_allowed = nullptr;  // the engine's
    CookieJar* jar = nullptr;                                            // the engine's
    HeaderBlock block;  // the header block being received
    bool head_sent = false;
    bool presumed_redirect = false;
    std::optional<std::string> refused;  // why a redirect was not followed
  } wire;

 private:
  std::optional<Result<Bytes>> take_chunk();  // under mutex_

  const PreparedRequest request_;
  mutable std::mutex mutex_;
  Phase phase_ = Phase::Prepared;
  HeadDone on_head_;
  ChunkDone on_chunk_;
  Bytes body_;
  bool body_done_ = false;
  std::optional<std::string> body_error_;
  bool paused_ = false;
};

}  // namespace lumora::fetch
