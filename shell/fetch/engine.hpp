#pragma once
// The native fetch's network engine: every transfer runs on one libcurl multi loop on one
// network thread. The response head is handed over as soon as it is complete; the body is
// pulled by the reader chunk by chunk, and the transfer pauses while the reader falls behind.
//
// Transfers beyond a per-host and a total limit wait in a queue and start in the order they
// were sent, as a browser holds back its connections: a site that never answers costs a few
// sockets, not one per request.
//
// Callbacks run on the network thread or on the calling thread; callers post them on.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "shell/core/result.hpp"
#include "shell/fetch/header_rules.hpp"
#include "shell/fetch/native_request.hpp"

namespace lumora::fetch {

class CaStore;
class CookieJar;

struct ResponseHead {
  int status = 0;
  std::string status_text;
  std::string url;
  HeaderList headers;
};

using Bytes = std::vector<std::uint8_t>;
using HeadDone = std::function<void(Result<ResponseHead>)>;
// A chunk: data followed by byte 0, or the single byte 1 at the end of the body.
using ChunkDone = std::function<void(Result<Bytes>)>;

inline constexpr std::string_view kCanceled = "Request canceled";

class Transfer;

class Engine {
 public:
  struct Config {
    std::string ca_bundle;     // empty: libcurl's default roots
    CookieJar* jar = nullptr;  // outlives the engine
    // Every URL a transfer reaches, the first and each redirect's, must pass before anything
    // is sent to it; a redirect that doesn't fails the request. Null: any https URL.
    std::function<bool(std::string_view url)> hop_allowed;
    // At most this many transfers run at once to one host, and in all; the rest wait.
    std::size_t per_host_limit = 6;
    std::size_t total_limit = 32;
  };
  explicit Engine(Config config);
  ~Engine();  // stops the network thread; transfers still running are dropped unanswered
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  std::shared_ptr<Transfer> create(PreparedRequest request);
  // Starts the exchange; done gets the head, or the failure ("Request canceled" on cancel).
  void send(const std::shared_ptr<Transfer>& t, HeadDone done);
  // Cancels before or during the wait for the head, or drops the rest of the body.
  void cancel(const std::shared_ptr<Transfer>& t);
  // The next chunk; done runs on the network thread, so that work done with a chunk there
  // (encoding it for the page) stays off the caller's thread.
  void read(const std::shared_ptr<Transfer>& t, ChunkDone done);

 private:
  enum class Op { Add, Remove, Read };
  struct Command {
    Op op;
    std::shared_ptr<Transfer> transfer;
    ChunkDone done;  // Read
  };
  void enqueue(Op op, const std::shared_ptr<Transfer>& t, ChunkDone done = nullptr);
  void loop();
  void run_commands();
  void perform();
  void admit(const std::shared_ptr<Transfer>& t);
  void admit_waiting();
  bool has_room(const Transfer& t) const;
  void start_transfer(const std::shared_ptr<Transfer>& t);
  void finish_transfer(Transfer& t, int curl_code);
  void fail_all(const std::string& why);
  void drop_transfer(Transfer& t);

  Config config_;
  std::unique_ptr<CaStore> ca_;
  void* multi_ = nullptr;  // CURLM*
  std::mutex queue_mutex_;
  std::deque<Command> queue_;
  bool stopping_ = false;

  // Network thread only.
  std::unordered_map<Transfer*, std::shared_ptr<Transfer>> active_;
  std::deque<std::shared_ptr<Transfer>> waiting_;  // sent, held back by the limits, in order
  std::map<std::string, std::size_t> running_per_host_;
  bool room_changed_ = false;  // a transfer came or went since the queue was last looked at
  std::thread thread_;
};

}  // namespace lumora::fetch
