#pragma once
// The page's reads of one response body, kept one chunk ahead: while the page takes in one
// chunk, the next is read (and, for a host that carries bytes as text, encoded as its answer
// text) on the network thread, so the main thread only hands finished answers over.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/bridge/bridge.hpp"
#include "shell/fetch/engine.hpp"

namespace lumora::fetch {

class BodyReader : public std::enable_shared_from_this<BodyReader> {
 public:
  using Post = std::function<void(std::function<void()>)>;  // to the main thread
  BodyReader(std::shared_ptr<Transfer> t, std::weak_ptr<Engine> engine, Post post);
  // Chunks from now on come without their answer text (EncodedBytes), for a reader that takes
  // the bytes themselves.
  void without_text();

  // Main thread: answers the next chunk, or the failure. `at_end` runs just before the answer
  // that ends the body.
  void next(bridge::Reply reply, std::function<void()> at_end);

 private:
  struct Piece {
    Result<bridge::EncodedBytes> chunk;
    bool last = false;  // the end of the body, or a failure: nothing follows
  };
  struct Waiting {
    bridge::Reply reply;
    std::function<void()> at_end;
  };
  void fetch();
  void arrived(Piece piece);  // network thread
  static void answer(Waiting w, Piece piece);

  std::shared_ptr<Transfer> transfer_;
  std::weak_ptr<Engine> engine_;
  Post post_;
  std::mutex mutex_;
  std::optional<Piece> ready_;
  std::optional<Waiting> waiting_;
  bool in_flight_ = false;
  bool as_text_ = true;
};

}  // namespace lumora::fetch
