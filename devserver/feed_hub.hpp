#pragma once
// Wakes the open feeds when something they show may have changed. One watcher thread owns the
// live snapshot: it recomputes it when poked (a change in this process), when SQLite's
// data_version moves (a change by an admin command), and twice a second for presence timeouts.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "club.hpp"

namespace lumora::devserver {

class FeedHub {
 public:
  explicit FeedHub(Club& club) : club_(club) {}
  ~FeedHub() { stop(); }

  void start();
  void stop();
  void poke();

  struct LiveMessage {
    std::uint64_t version = 0;
    std::string data;
  };
  std::uint64_t generation();
  LiveMessage live();
  bool stopping();
  // Waits until the generation moves past `seen`, the hub stops, or the timeout passes.
  std::uint64_t wait(std::uint64_t seen, std::chrono::milliseconds timeout);

 private:
  void run();
  void refresh(bool poked);

  Club& club_;
  std::mutex mutex_;
  std::condition_variable changed_;  // feeds wait on it
  std::condition_variable poked_;    // the watcher waits on it
  std::uint64_t generation_ = 0;
  bool poke_ = false;
  bool stop_ = false;
  LiveMessage live_;
  std::string live_body_;
  std::int64_t data_version_ = -1;  // watcher thread only
  std::thread watcher_;
};

}  // namespace lumora::devserver
