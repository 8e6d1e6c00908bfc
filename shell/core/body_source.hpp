#pragma once
// A body handed over piece by piece from the part of the shell that has it to the one that
// delivers it (a response body, served to the page by its web view). Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "shell/core/result.hpp"

namespace lumora {

class BodySource {
 public:
  using Piece = Result<std::vector<std::uint8_t>>;  // empty bytes: the end
  virtual ~BodySource() = default;
  // The next piece, to `done` once, on the main thread; one read at a time. A source whose
  // page has gone may never answer.
  virtual void read(std::function<void(Piece)> done) = 0;
  // The reader stopped before the end or a failure: the rest is not wanted.
  virtual void abandon() = 0;
};

}  // namespace lumora
