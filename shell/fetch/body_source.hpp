#pragma once
// A response body as the web view serves it to the page (Host::serve_body_once): the reader's
// chunks without their end marker. The end releases the body's handle, and so does a reader
// that stops early; after a failure the handle stays, so that readBodyChunk can tell the page
// what failed.
#include <functional>
#include <memory>

#include "shell/core/body_source.hpp"
#include "shell/fetch/body_reader.hpp"

namespace lumora::fetch {

class ReaderSource : public BodySource {
 public:
  ReaderSource(std::shared_ptr<BodyReader> reader, std::function<void()> release)
      : reader_(std::move(reader)), release_(std::move(release)) {}
  void read(std::function<void(Piece)> done) override;
  void abandon() override;

 private:
  std::shared_ptr<BodyReader> reader_;
  std::function<void()> release_;
};

}  // namespace lumora::fetch
