#pragma once
// One native request's state, shared by the caller's side and the network thread.
#include <mutex>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "shell/fetch/engine.hpp"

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
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  int block_status = 0;
  HeaderList block_headers;
  bool block_ended = false;
  bool head_sent = false;
  bool block_set_cookie = false;
  bool presumed_redirect = false;
};

}  // namespace lumora::fetch
