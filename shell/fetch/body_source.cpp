#include "shell/fetch/body_source.hpp"

#include <utility>

namespace lumora::fetch {

namespace {

// One chunk answer as a piece: data chunks end with byte 0, the end is the single byte 1.
class PieceSink : public bridge::Reply::Sink {
 public:
  explicit PieceSink(std::function<void(BodySource::Piece)> done) : done_(std::move(done)) {}
  void value(bridge::Json) override { done_(fail("a body chunk was not bytes")); }
  void bytes(bridge::Bytes b) override {
    if (b.empty() || b.back() == 1) return done_(bridge::Bytes{});
    b.pop_back();
    done_(std::move(b));
  }
  void failure(std::string message) override { done_(fail(std::move(message))); }

 private:
  std::function<void(BodySource::Piece)> done_;
};

}  // namespace

void ReaderSource::read(std::function<void(Piece)> done) {
  reader_->next(bridge::Reply(std::make_shared<PieceSink>(std::move(done))), release_);
}

void ReaderSource::abandon() {
  // Releasing the handle destroys this source: run a copy.
  auto release = release_;
  if (release) release();
}

}  // namespace lumora::fetch
