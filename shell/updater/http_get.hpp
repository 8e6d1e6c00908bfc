#pragma once
// A GET through the native fetch's engine (the one libcurl setup), waited for on the calling
// worker thread: the head first, then the body piece by piece. No cookie jar, no time limit.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/result.hpp"
#include "shell/fetch/engine.hpp"

namespace lumora::updater {

class HttpGet {
 public:
  // Sends the request and waits for the response head.
  static Result<std::unique_ptr<HttpGet>> send(const std::shared_ptr<fetch::Engine>& engine,
                                               const std::string& url, fetch::HeaderList headers);
  ~HttpGet();  // drops the rest of the body

  const fetch::ResponseHead& head() const { return head_; }
  std::optional<std::string> header(std::string_view lower_name) const;

  // The next piece of the body; nullopt at its end.
  Result<std::optional<fetch::Bytes>> next();

 private:
  HttpGet() = default;
  std::shared_ptr<fetch::Engine> engine_;
  std::shared_ptr<fetch::Transfer> transfer_;
  fetch::ResponseHead head_;
  bool ended_ = false;
};

}  // namespace lumora::updater
