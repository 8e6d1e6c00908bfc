#pragma once
// A GET through the native fetch's engine (the one libcurl setup), waited for on the calling
// worker thread: the head first, then the body piece by piece. No cookie jar, no time limit:
// a stop request on `stop` cancels the transfer, and a wait under way ends "Request canceled".
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "shell/core/result.hpp"
#include "shell/fetch/engine.hpp"

namespace lumora::updater {

class HttpGet {
 public:
  // Sends the request and waits for the response head.
  static Result<std::unique_ptr<HttpGet>> send(const std::shared_ptr<fetch::Engine>& engine,
                                               const std::string& url, fetch::HeaderList headers,
                                               std::stop_token stop = {});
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
  // Last, so it is unregistered before anything it reaches goes.
  std::unique_ptr<std::stop_callback<std::function<void()>>> on_stop_;
};

}  // namespace lumora::updater
