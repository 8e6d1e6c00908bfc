/*
 * Moves transfers from the callers' threads to one network thread that drives the libcurl multi
 * handle. send, cancel and read hand it commands through a locked queue; the loop takes them,
 * starts waiting transfers that fit the limits, lets libcurl work, finishes what is done and then
 * polls. The active map, the waiting queue and the host counts belong to that thread and need no
 * lock. room_changed_ links the steps: an arrival or a departure sets it, and the next pass then
 * looks at the waiting queue again.
 */
#include "shell/fetch/engine.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "shell/fetch/ca_store.hpp"
#include "shell/fetch/easy_setup.hpp"
#include "shell/fetch/transfer.hpp"

namespace lumora::fetch {

namespace {

CURLM* multi_of(void* m) { return static_cast<CURLM*>(m); }

std::string host_key(const PreparedRequest& r) {
  return url_part(r.parsed.get(), UrlPart::Host).value_or("") + ":" +
         url_part(r.parsed.get(), UrlPart::Port).value_or("");
}

}  // namespace

Engine::Engine(Config config)
    : config_(std::move(config)), ca_(std::make_unique<CaStore>(config_.ca_bundle)) {
  config_.ca_bundle.clear();  // parsed once, into ca_
  // Made before the thread starts, because loop reads multi_ without a lock. It may be null; send
  // and read check for that.
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { loop(); });
}

Engine::~Engine() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  // The wakeup ends a poll that could last a second. The join must come before the cleanup, since
  // the loop uses the multi handle until it returns.
  if (multi_) curl_multi_wakeup(multi_of(multi_));
  thread_.join();
  if (multi_) curl_multi_cleanup(multi_of(multi_));
}

std::shared_ptr<Transfer> Engine::create(PreparedRequest request) {
  return std::make_shared<Transfer>(std::move(request));
}

void Engine::send(const std::shared_ptr<Transfer>& t, HeadDone done) {
  auto sent = t->send(std::move(done));
  run(sent.then);
  if (!sent.to_network) return;
  if (!multi_) {
    run(t->head(fail("error sending request for url (" + t->request().url +
                     "): the HTTP client could not start")));
    return;
  }
  enqueue(Op::Add, t);
}

void Engine::cancel(const std::shared_ptr<Transfer>& t) {
  auto stopped = t->cancel();
  if (stopped.from_network) enqueue(Op::Remove, t);
  run(stopped.then);
}

void Engine::read(const std::shared_ptr<Transfer>& t, ChunkDone done) {
  // Reading may resume a paused handle, and easy handles are touched on the network thread only,
  // so the read travels through the queue.
  if (multi_) return enqueue(Op::Read, t, std::move(done));
  run(t->read(std::move(done)).then);  // no network thread to go through
}

void Engine::enqueue(Op op, const std::shared_ptr<Transfer>& t, ChunkDone done) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(Command{op, t, std::move(done)});
  }
  // Without a wakeup the loop still looks at its queue within a second.
  curl_multi_wakeup(multi_of(multi_));
}

void Engine::loop() {
  if (!multi_) return;  // send and read answer by themselves then
  for (;;) {
    {
      std::lock_guard lock(queue_mutex_);
      if (stopping_) break;
    }
    run_commands();
    admit_waiting();
    perform();
    // Skips the poll, which could otherwise hold back a transfer that fits for up to a second.
    if (room_changed_) continue;  // waiting transfers may start now
    if (CURLMcode rc = curl_multi_poll(multi_of(multi_), nullptr, 0, 1000, nullptr);
        rc != CURLM_OK) {
      fail_all(std::string("error sending request: ") + curl_multi_strerror(rc));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // not a busy loop
    }
  }
  // Collected first, because drop_transfer erases from active_ and would invalidate the loop's
  // iterator.
  std::vector<Transfer*> left;
  for (auto& [t, keep] : active_) left.push_back(t);
  for (Transfer* t : left) drop_transfer(*t);
  waiting_.clear();
}

void Engine::run_commands() {
  std::deque<Command> commands;
  {
    std::lock_guard lock(queue_mutex_);
    // Swapped out so that the lock is not held while commands run: a callback may call send or
    // read, and locking the same mutex again would deadlock.
    commands.swap(queue_);
  }
  for (auto& c : commands) {
    switch (c.op) {
      case Op::Add:
        admit(c.transfer);
        break;
      case Op::Remove:
        // The transfer may be running or still waiting, so both places are cleared; each step does
        // nothing when it isn't there.
        drop_transfer(*c.transfer);
        std::erase(waiting_, c.transfer);
        break;
      case Op::Read: {
        auto reading = c.transfer->read(std::move(c.done));
        // There is no handle while the transfer waits its turn or after it was dropped; then there
        // is nothing to resume.
        if (reading.resume && c.transfer->wire.easy)
          curl_easy_pause(c.transfer->wire.easy, CURLPAUSE_CONT);
        run(reading.then);
        break;
      }
    }
  }
}

void Engine::perform() {
  int running = 0;
  if (CURLMcode rc = curl_multi_perform(multi_of(multi_), &running); rc != CURLM_OK) {
    fail_all(std::string("error sending request: ") + curl_multi_strerror(rc));
    return;
  }
  int queued = 0;
  while (CURLMsg* m = curl_multi_info_read(multi_of(multi_), &queued)) {
    if (m->msg != CURLMSG_DONE) continue;
    Transfer* t = transfer_of(m->easy_handle);
    // The result is passed by value because the message does not survive the handle's removal
    // inside finish_transfer.
    if (t && active_.contains(t)) finish_transfer(*t, m->data.result);
  }
}

bool Engine::has_room(const Transfer& t) const {
  if (active_.size() >= config_.total_limit) return false;
  auto it = running_per_host_.find(t.wire.host);
  return it == running_per_host_.end() || it->second < config_.per_host_limit;
}

// The transfer joins the queue; admit_waiting starts it when it fits.
void Engine::admit(const std::shared_ptr<Transfer>& t) {
  t->wire.host = host_key(t->request());
  waiting_.push_back(t);
  room_changed_ = true;
}

// Starts, in order, every waiting transfer that fits now; cancelled ones leave the queue.
void Engine::admit_waiting() {
  if (!room_changed_) return;
  room_changed_ = false;
  std::map<std::string, bool> blocked;  // a host whose first waiting transfer had no room
  for (auto it = waiting_.begin(); it != waiting_.end() && active_.size() < config_.total_limit;) {
    std::shared_ptr<Transfer> t = *it;
    if (!t->waiting()) {
      it = waiting_.erase(it);
      continue;
    }
    // A host without room is passed over, not waited for. With six running to A and the queue A7,
    // B1, A8, A7 stays, B1 starts and A8 stays behind A7.
    if (blocked[t->wire.host] || !has_room(*t)) {
      blocked[t->wire.host] = true;
      ++it;
      continue;
    }
    it = waiting_.erase(it);
    start_transfer(t);
  }
}

void Engine::start_transfer(const std::shared_ptr<Transfer>& t) {
  const std::string& url = t->request().url;
  if (!build_easy(*t, EasyContext{ca_.get(), config_.jar, &config_.hop_allowed})) {
    run(t->head(fail("error sending request for url (" + url + "): out of memory")));
    return;
  }
  if (CURLMcode rc = curl_multi_add_handle(multi_of(multi_), t->wire.easy); rc != CURLM_OK) {
    release_easy(*t);
    run(t->head(fail("error sending request for url (" + url + "): " + curl_multi_strerror(rc))));
    return;
  }
  // Counted only once libcurl has taken the handle, so the failures above have no count to undo.
  active_.emplace(t.get(), t);
  ++running_per_host_[t->wire.host];
}

void Engine::finish_transfer(Transfer& t, int curl_code) {
  auto code = static_cast<CURLcode>(curl_code);
  std::string detail = t.wire.error[0] ? t.wire.error.data() : curl_easy_strerror(code);
  // A second owner, because drop_transfer removes the map's and t is still used afterwards.
  std::shared_ptr<Transfer> keep = active_[&t];
  // The exchange can end well with the head still held back as a presumed redirect; the last
  // response is then the answer.
  if (!t.wire.head_sent && code == CURLE_OK) run(deliver_head(t));
  if (!t.wire.head_sent) {
    // A recorded refusal comes first, because libcurl's own code for a callback's abort does not
    // give the reason.
    std::string message =
        t.wire.refused ? *t.wire.refused
        : code == CURLE_TOO_MANY_REDIRECTS
            ? "error following redirect for url (" + t.request().url + "): " + detail
            : "error sending request for url (" + t.request().url + "): " + detail;
    drop_transfer(t);
    run(t.head(fail(message)));
    return;
  }
  std::optional<std::string> error;
  if (code != CURLE_OK) error = "error decoding response body: " + detail;
  drop_transfer(t);
  run(t.ended(std::move(error)));
}

// Something in libcurl's multi handle itself failed: no running transfer can go on.
void Engine::fail_all(const std::string& why) {
  // Shared pointers are copied because drop_transfer changes active_ during the loop below. For
  // the waiting ones it does nothing.
  std::vector<std::shared_ptr<Transfer>> all;
  for (auto& [t, keep] : active_) all.push_back(keep);
  all.insert(all.end(), waiting_.begin(), waiting_.end());
  waiting_.clear();
  for (auto& t : all) {
    drop_transfer(*t);
    run(t->head(fail(why)));
    run(t->ended(why));
  }
}

// Takes the transfer off the multi handle; its state stays with its owners.
void Engine::drop_transfer(Transfer& t) {
  auto it = active_.find(&t);
  if (it == active_.end()) return;
  // Keeps the transfer alive to the end of this function even if the map held its last owner.
  std::shared_ptr<Transfer> keep = std::move(it->second);
  active_.erase(it);
  if (auto n = running_per_host_.find(t.wire.host);
      n != running_per_host_.end() && --n->second == 0)
    running_per_host_.erase(n);
  room_changed_ = true;
  // Removal fails only for a handle the multi does not hold; it is freed either way.
  [[maybe_unused]] CURLMcode rc = curl_multi_remove_handle(multi_of(multi_), t.wire.easy);
  // Comes after the removal: an easy handle must leave the multi handle before it is cleaned up.
  release_easy(t);
}

}  // namespace lumora::fetch
