#include "feed_hub.hpp"

#include <cstdio>

namespace lumora::devserver {

namespace {
constexpr auto kRefreshEvery = std::chrono::milliseconds(500);  // presence runs out unpoked
constexpr auto kLiveGap = std::chrono::milliseconds(100);
}  // namespace

bool FeedHub::moved(const Generations& before, const Generations& after, unsigned kinds) {
  return ((kinds & kLiveChange) && before.live != after.live) ||
         ((kinds & kSwapsChange) && before.swaps != after.swaps) ||
         ((kinds & kSessionsChange) && before.sessions != after.sessions);
}

void FeedHub::start() {
  {
    std::lock_guard l(mutex_);
    stop_ = false;
  }
  club_.on_change([this](unsigned kinds) { poke(kinds); });
  refresh();  // feeds that connect at once get a real snapshot
  watcher_ = std::thread([this] { run(); });
}

void FeedHub::stop() {
  {
    std::lock_guard l(mutex_);
    stop_ = true;
  }
  live_changed_.notify_all();
  swaps_changed_.notify_all();
  poked_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

void FeedHub::poke(unsigned kinds) {
  std::lock_guard l(mutex_);
  // Swap and session changes need no snapshot: their feeds wake at once. Live changes go through
  // the watcher, which builds the one snapshot they all send.
  const Generations before = generations_;
  if (kinds & kSwapsChange) ++generations_.swaps;
  if (kinds & kSessionsChange) ++generations_.sessions;
  notify(before);
  if (kinds & kLiveChange) {
    pending_ = true;
    poked_.notify_all();
  }
}

FeedHub::Generations FeedHub::generations() {
  std::lock_guard l(mutex_);
  return generations_;
}

std::string FeedHub::live() {
  std::lock_guard l(mutex_);
  return live_;
}

bool FeedHub::stopping() {
  std::lock_guard l(mutex_);
  return stop_;
}

FeedHub::Generations FeedHub::wait(const Generations& seen, unsigned kinds,
                                   std::chrono::milliseconds timeout) {
  std::unique_lock l(mutex_);
  auto& changed = (kinds & kLiveChange) ? live_changed_ : swaps_changed_;
  changed.wait_for(l, timeout, [&] { return stop_ || moved(seen, generations_, kinds); });
  return generations_;
}

void FeedHub::notify(const Generations& before) {
  // Sessions ending concern every feed.
  if (moved(before, generations_, kLiveChange | kSessionsChange)) live_changed_.notify_all();
  if (moved(before, generations_, kSwapsChange | kSessionsChange)) swaps_changed_.notify_all();
}

void FeedHub::run() {
  auto last = std::chrono::steady_clock::now();  // the last new live snapshot
  for (;;) {
    {
      std::unique_lock l(mutex_);
      poked_.wait_for(l, kRefreshEvery, [this] { return stop_ || pending_; });
      // Changes that follow a new live snapshot within kLiveGap share the next one: a burst of
      // members coming online would otherwise send every live feed a message per member.
      poked_.wait_until(l, last + kLiveGap, [this] { return stop_; });
      if (stop_) return;
      pending_ = false;
    }
    if (refresh()) last = std::chrono::steady_clock::now();
  }
}

bool FeedHub::refresh() {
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
    const Generations before = generations_;
    // The live feed sends the snapshot alone, so only a different snapshot is a live change.
    if (body != live_body_) {
      live_body_ = body;
      snapshot["ts"] = now_ms();
      live_ = snapshot.dump();
      ++generations_.live;
    }
    // Another process (an admin command) may have changed anything.
    if (external) {
      ++generations_.swaps;
      ++generations_.sessions;
    }
    notify(before);
    return moved(before, generations_, kLiveChange);
  } catch (const std::exception& e) {
    fprintf(stderr, "devserver: feed watcher: %s\n", e.what());
    return false;
  }
}

}  // namespace lumora::devserver
