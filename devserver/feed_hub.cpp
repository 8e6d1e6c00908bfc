#include "feed_hub.hpp"

#include <cstdio>

namespace lumora::devserver {

void FeedHub::start() {
  {
    std::lock_guard l(mutex_);
    stop_ = false;
  }
  club_.on_change([this] { poke(); });
  refresh(false);  // feeds that connect at once get a real snapshot
  watcher_ = std::thread([this] { run(); });
}

void FeedHub::stop() {
  {
    std::lock_guard l(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  poked_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

void FeedHub::poke() {
  {
    std::lock_guard l(mutex_);
    poke_ = true;
  }
  poked_.notify_all();
}

std::uint64_t FeedHub::generation() {
  std::lock_guard l(mutex_);
  return generation_;
}

FeedHub::LiveMessage FeedHub::live() {
  std::lock_guard l(mutex_);
  return live_;
}

bool FeedHub::stopping() {
  std::lock_guard l(mutex_);
  return stop_;
}

std::uint64_t FeedHub::wait(std::uint64_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock l(mutex_);
  changed_.wait_for(l, timeout, [&] { return stop_ || generation_ != seen; });
  return generation_;
}

void FeedHub::run() {
  for (;;) {
    bool poked = false;
    {
      std::unique_lock l(mutex_);
      poked_.wait_for(l, std::chrono::milliseconds(500), [this] { return stop_ || poke_; });
      if (stop_) return;
      poked = poke_;
      poke_ = false;
    }
    refresh(poked);
  }
}

void FeedHub::refresh(bool poked) {
  try {
    std::int64_t dv;
    {
      auto l = club_.lock();
      dv = club_.db().data_version();
    }
    const bool external = data_version_ != -1 && dv != data_version_;
    data_version_ = dv;
    json snapshot = club_.live_snapshot();
    std::string body = snapshot.dump();
    std::lock_guard l(mutex_);
    const bool live_changed = body != live_body_;
    if (live_changed) {
      live_body_ = body;
      snapshot["ts"] = now_ms();
      live_ = {live_.version + 1, snapshot.dump()};
    }
    if (live_changed || poked || external) {
      ++generation_;
      changed_.notify_all();
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "devserver: feed watcher: %s\n", e.what());
  }
}

}  // namespace lumora::devserver
