#pragma once
// Wakes the open feeds when something they show may have changed. Swap and session changes wake
// their feeds at once. One watcher thread owns the live snapshot: it recomputes it when poked (a
// live change in this process), when SQLite's data_version moves (a change by an admin command,
// which may touch anything), and twice a second for presence timeouts. A new snapshot goes out at
// most ten times a second.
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
  void poke(unsigned kinds);  // ChangeKind bits

  // One counter per change kind: a feed wakes only for the kinds it shows, so a presence change
  // does not make every swap feed read the database.
  struct Generations {
    std::uint64_t live = 0, swaps = 0, sessions = 0;
  };
  static bool moved(const Generations& before, const Generations& after, unsigned kinds);

  Generations generations();
  std::string live();  // the live feed's message: the snapshot with its time stamp
  bool stopping();
  // Waits until a counter among `kinds` moves past `seen`, the hub stops, or the timeout passes.
  Generations wait(const Generations& seen, unsigned kinds, std::chrono::milliseconds timeout);

 private:
  void run();
  bool refresh();                          // true when the live snapshot changed
  void notify(const Generations& before);  // wakes the feeds whose kinds moved; mutex_ held

  Club& club_;
  std::mutex mutex_;
  // Live feeds wait on one, swap feeds on the other, so that a new live snapshot wakes only the
  // feeds that send it (with thousands open, waking all of them for every change was most of a
  // change's cost).
  std::condition_variable live_changed_;
  std::condition_variable swaps_changed_;
  std::condition_variable poked_;  // the watcher waits on it
  Generations generations_;
  bool pending_ = false;  // a live change awaits the watcher
  bool stop_ = false;
  std::string live_;                // sent
  std::string live_body_;           // compared: without the time stamp
  std::int64_t data_version_ = -1;  // watcher thread only
  std::thread watcher_;
};

}  // namespace lumora::devserver
