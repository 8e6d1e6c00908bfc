#pragma once
// One native request's state, shared by the caller's side and the network thread.
#include <mutex>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "shell/fetch/engine.hpp"
#include "shell/fetch/response_head.hpp"

namespace lumora::fetch {

class Transfer {
 public:
  explicit Transfer(PreparedRequest r) : request(std::move(r)) {}
  ~Transfer() {
    if (header_list) curl_slist_free_all(header_list);
  }

  enum class Phase { Prepared, Waiting, Streaming, Finished, Cancelled };

  const PreparedRequest request;

  // Guarded by mutex.
  std::mutex mutex;
  Phase phase = Phase::Prepared;
  HeadDone on_head;
  ChunkDone on_chunk;
  Bytes body;
  bool body_done = false;
  std::optional<std::string> body_error;
  bool paused = false;

  // Network thread only.
  std::string host;  // what the per-host limit counts
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::function<bool(std::string_view)>* hop_allowed = nullptr;  // the engine's
  CookieJar* jar = nullptr;                                            // the engine's
  HeaderBlock block;  // the header block being received
  bool head_sent = false;
  bool presumed_redirect = false;
  std::optional<std::string> refused;  // why a redirect was not followed
};

}  // namespace lumora::fetch
