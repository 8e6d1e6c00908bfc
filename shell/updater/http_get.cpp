/*
 * Makes a blocking GET out of the engine's callbacks: send waits for the response head, then next
 * waits for one chunk of the body at a time. Each wait holds the calling thread on a future, so
 * the engine must not need that thread to deliver its callback. The ended_ flag records a failure
 * or the end of the body; it stops further reads and spares the destructor a cancel.
 */
#include "shell/updater/http_get.hpp"

#include <functional>
#include <future>

#include "shell/fetch/curl_url.hpp"

namespace lumora::updater {

Result<std::unique_ptr<HttpGet>> HttpGet::send(const std::shared_ptr<fetch::Engine>& engine,
                                               const std::string& url, fetch::HeaderList headers,
                                               std::stop_token stop) {
  fetch::CurlUrl parsed = fetch::parse_url(url);
  if (!parsed) return fail("error sending request for url (" + url + "): invalid URL");
  fetch::PreparedRequest request;
  request.method = "GET";
  request.url = url;
  request.parsed = std::move(parsed);
  request.headers = std::move(headers);

  std::unique_ptr<HttpGet> get(new HttpGet());
  get->engine_ = engine;
  // Created before the stop callback, which needs the handle, and sent after it, so a stop can
  // also break the wait for the head.
  get->transfer_ = engine->create(std::move(request));
  // Runs at once when a stop was asked already: the send below then fails.
  get->on_stop_ = std::make_unique<std::stop_callback<std::function<void()>>>(
      std::move(stop), [engine, t = get->transfer_] { engine->cancel(t); });
  std::promise<Result<fetch::ResponseHead>> head;
  auto answered = head.get_future();
  engine->send(get->transfer_,
               [&head](Result<fetch::ResponseHead> r) { head.set_value(std::move(r)); });
  auto result = answered.get();
  if (!result) {
    // Returning destroys get, whose destructor would otherwise cancel the failed transfer.
    get->ended_ = true;
    return result.failure();
  }
  get->head_ = std::move(*result);
  return get;
}

HttpGet::~HttpGet() {
  if (!ended_) engine_->cancel(transfer_);
}

std::optional<std::string> HttpGet::header(std::string_view name) const {
  // Compares bytes exactly, case included, and gives the first match.
  for (const auto& [n, v] : head_.headers) {
    if (n == name) return v;
  }
  return std::nullopt;
}

Result<std::optional<fetch::Bytes>> HttpGet::next() {
  // A failure is therefore reported once; later calls look like a normal end.
  if (ended_) return std::optional<fetch::Bytes>();
  std::promise<Result<fetch::Bytes>> chunk;
  auto answered = chunk.get_future();
  engine_->read(transfer_, [&chunk](Result<fetch::Bytes> r) { chunk.set_value(std::move(r)); });
  auto result = answered.get();
  if (!result) {
    ended_ = true;
    return result.failure();
  }
  fetch::Bytes& bytes = *result;
  // The engine's chunk form: data followed by 0, or the single byte 1 at the end.
  if (bytes.size() == 1 && bytes[0] == 1) {
    ended_ = true;
    return std::optional<fetch::Bytes>();
  }
  // Drops the trailing 0. A lone data byte 1 arrives as {1, 0}, so its size keeps it apart from
  // the end mark.
  bytes.pop_back();
  return std::optional<fetch::Bytes>(std::move(bytes));
}

}  // namespace lumora::updater
