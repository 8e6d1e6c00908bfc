#include "shell/fetch/engine.hpp"

#include <algorithm>
#include <utility>

#include "shell/fetch/allow_list.hpp"
#include "shell/fetch/ca_store.hpp"
#include "shell/fetch/cookie_jar.hpp"
#include "shell/fetch/status_text.hpp"
#include "shell/fetch/transfer.hpp"

namespace lumora::fetch {

namespace {

// How much of a body may wait for the reader before the transfer pauses.
constexpr std::size_t kBufferLimit = 8u << 20;
// The most one read hands over. Each chunk is copied several times on its way into the page
// (Base64 text, script string, message); pieces that stay in cache go through faster.
constexpr std::size_t kChunkLimit = 2u << 20;

CURLM* multi_of(void* m) { return static_cast<CURLM*>(m); }

bool follows(const Transfer& t) { return t.request.max_redirections > 0; }

// Under t.mutex: the next chunk if one can be answered now.
std::optional<Result<Bytes>> take_chunk(Transfer& t) {
  if (!t.body.empty()) {
    Bytes out;
    if (t.body.size() <= kChunkLimit) {
      out.swap(t.body);
    } else {
      out.reserve(kChunkLimit + 1);
      out.assign(t.body.begin(), t.body.begin() + kChunkLimit);
      t.body.erase(t.body.begin(), t.body.begin() + kChunkLimit);
    }
    out.push_back(0);
    return Result<Bytes>(std::move(out));
  }
  if (!t.body_done) return std::nullopt;
  if (t.body_error) return Result<Bytes>(fail(*t.body_error));
  t.phase = Transfer::Phase::Finished;
  return Result<Bytes>(Bytes{1});
}

// Network thread. The head of the current header block goes to the waiting caller.
void deliver_head(Transfer& t) {
  t.head_sent = true;
  ResponseHead head;
  head.status = t.block.status();
  head.status_text = std::string(status_text(t.block.status()));
  char* url = nullptr;
  if (t.easy && curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
    head.url = url;
  else
    head.url = t.request.url;
  head.headers = t.block.headers();
  bool utf8 = std::all_of(head.headers.begin(), head.headers.end(),
                          [](auto& h) { return valid_utf8(h.second); });
  HeadDone done;
  {
    std::lock_guard lock(t.mutex);
    if (t.phase != Transfer::Phase::Waiting) return;
    // A head that can't be handed over ends the transfer (the write callback sees Cancelled).
    t.phase = utf8 ? Transfer::Phase::Streaming : Transfer::Phase::Cancelled;
    done = std::move(t.on_head);
  }
  if (!done) return;
  if (utf8)
    done(std::move(head));
  else
    done(fail("invalid response header value: not valid UTF-8"));
}

std::string refusal(const Transfer& t, std::string_view target) {
  return "error following redirect for url (" + t.request.url +
         "): url not allowed on the configured scope: " + std::string(target);
}

// A redirect leads only where the first URL could: checked before libcurl follows it, so the
// other host is never contacted.
bool redirect_allowed(Transfer& t, std::string_view location) {
  if (!t.hop_allowed || !*t.hop_allowed) return true;
  char* current = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current);
  auto target = redirect_target(current ? current : t.request.url, location);
  if (target && (*t.hop_allowed)(*target)) return true;
  t.refused = refusal(t, target ? *target : location);
  return false;
}

// The last word before each request leaves, whatever libcurl made of a Location.
int on_prerequest(void* user, char*, char*, int, int) {
  auto& t = *static_cast<Transfer*>(user);
  if (!t.hop_allowed || !*t.hop_allowed) return CURL_PREREQFUNC_OK;
  char* url = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url);
  if (url && (*t.hop_allowed)(url)) return CURL_PREREQFUNC_OK;
  if (!t.refused) t.refused = refusal(t, url ? url : "");
  return CURL_PREREQFUNC_ABORT;
}

size_t on_header(char* buffer, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t len = size * count;
  if (t.head_sent) return len;  // trailers
  std::string_view line(buffer, len);
  if (line.starts_with("HTTP/")) t.presumed_redirect = false;
  if (!t.block.feed(line)) return len;
  if (t.block.has_set_cookie() && t.jar) {
    char* url = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url);
    for (const auto& [name, value] : t.block.headers()) {
      if (name == "set-cookie") t.jar->store(value, url ? url : t.request.url);
    }
    t.jar->schedule_save();
  }
  if (t.block.status() / 100 == 1) return len;  // informational; the real head follows
  auto location = t.block.location();
  // libcurl follows this one (or fails on the limit); the head is the last response's.
  if (follows(t) && is_redirect(t.block.status()) && location) {
    if (!redirect_allowed(t, *location)) return 0;  // ends the transfer here
    t.presumed_redirect = true;
    return len;
  }
  deliver_head(t);
  return len;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t len = size * count;
  if (!t.head_sent) {
    if (t.presumed_redirect) return len;  // the body of a redirect being followed
    deliver_head(t);
  }
  ChunkDone done;
  std::optional<Result<Bytes>> chunk;
  {
    std::lock_guard lock(t.mutex);
    if (t.phase == Transfer::Phase::Cancelled) return 0;  // aborts the transfer
    if (t.body.size() >= kBufferLimit) {
      t.paused = true;
      return CURL_WRITEFUNC_PAUSE;  // libcurl keeps this data and offers it again on resume
    }
    t.body.insert(t.body.end(), data, data + len);
    if (t.on_chunk) {
      chunk = take_chunk(t);
      done = std::move(t.on_chunk);
    }
  }
  if (done) done(std::move(*chunk));
  return len;
}

}  // namespace

Engine::Engine(Config config)
    : config_(std::move(config)), ca_(std::make_unique<CaStore>(config_.ca_bundle)) {
  config_.ca_bundle.clear();  // parsed once, into ca_
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { loop(); });
}

Engine::~Engine() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_of(multi_));
  thread_.join();
  curl_multi_cleanup(multi_of(multi_));
}

std::shared_ptr<Transfer> Engine::create(PreparedRequest request) {
  return std::make_shared<Transfer>(std::move(request));
}

void Engine::send(const std::shared_ptr<Transfer>& t, HeadDone done) {
  std::unique_lock lock(t->mutex);
  if (t->phase == Transfer::Phase::Cancelled) {
    lock.unlock();
    done(fail(std::string(kCanceled)));
    return;
  }
  if (t->phase != Transfer::Phase::Prepared) {
    lock.unlock();
    done(fail("request was already sent"));
    return;
  }
  if (t->request.data_url) {
    // Answered locally: the whole body is already here.
    t->phase = Transfer::Phase::Streaming;
    t->head_sent = true;
    t->body = t->request.data_url->bytes;
    t->body_done = true;
    lock.unlock();
    done(ResponseHead{
        200, "OK", t->request.url, {{"content-type", t->request.data_url->media_type}}});
    return;
  }
  t->phase = Transfer::Phase::Waiting;
  t->on_head = std::move(done);
  lock.unlock();
  enqueue(Op::Add, t);
}

void Engine::cancel(const std::shared_ptr<Transfer>& t) {
  HeadDone head;
  ChunkDone chunk;
  bool remove = false;
  {
    std::lock_guard lock(t->mutex);
    switch (t->phase) {
      case Transfer::Phase::Prepared:
        break;
      case Transfer::Phase::Waiting:
      case Transfer::Phase::Streaming:
        head = std::move(t->on_head);
        chunk = std::move(t->on_chunk);
        remove = true;
        break;
      case Transfer::Phase::Finished:
      case Transfer::Phase::Cancelled:
        return;
    }
    t->phase = Transfer::Phase::Cancelled;
    t->body.clear();
  }
  if (remove) enqueue(Op::Remove, t);
  if (head) head(fail(std::string(kCanceled)));
  if (chunk) chunk(fail(std::string(kCanceled)));
}

void Engine::read(const std::shared_ptr<Transfer>& t, ChunkDone done) {
  std::unique_lock lock(t->mutex);
  if (t->phase != Transfer::Phase::Streaming) {
    lock.unlock();
    done(fail(t->phase == Transfer::Phase::Cancelled ? std::string(kCanceled)
                                                     : "response body is not readable"));
    return;
  }
  if (t->on_chunk) {
    lock.unlock();
    done(fail("a body read is already waiting"));
    return;
  }
  auto chunk = take_chunk(*t);
  bool resume = t->paused;
  t->paused = false;
  // Without a chunk the read waits: the transfer keeps the callback for the next one.
  if (!chunk) t->on_chunk = std::exchange(done, nullptr);
  lock.unlock();
  if (resume) enqueue(Op::Resume, t);
  if (chunk) done(std::move(*chunk));
}

void Engine::enqueue(Op op, const std::shared_ptr<Transfer>& t) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(Command{op, t});
  }
  curl_multi_wakeup(multi_of(multi_));
}

void Engine::loop() {
  CURLM* multi = multi_of(multi_);
  for (;;) {
    std::deque<Command> commands;
    {
      std::lock_guard lock(queue_mutex_);
      if (stopping_) break;
      commands.swap(queue_);
    }
    for (auto& c : commands) {
      switch (c.op) {
        case Op::Add:
          admit(c.transfer);
          break;
        case Op::Remove:
          drop_transfer(c.transfer.get());
          std::erase(waiting_, c.transfer);
          break;
        case Op::Resume:
          if (c.transfer->easy) curl_easy_pause(c.transfer->easy, CURLPAUSE_CONT);
          break;
      }
    }
    admit_waiting();
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
      if (m->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      for (auto& a : active_) {
        if (a->easy == m->easy_handle) t = a.get();
      }
      if (t) finish_transfer(t, m->data.result);
    }
    if (room_changed_) continue;  // waiting transfers may start now
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  for (auto& t : active_) {
    curl_multi_remove_handle(multi, t->easy);
    curl_easy_cleanup(t->easy);
    t->easy = nullptr;
  }
  active_.clear();
  waiting_.clear();
}

bool Engine::has_room(const Transfer& t) const {
  if (active_.size() >= config_.total_limit) return false;
  auto it = running_per_host_.find(t.host);
  return it == running_per_host_.end() || it->second < config_.per_host_limit;
}

// Network thread: the transfer joins the queue; admit_waiting starts it when it fits.
void Engine::admit(const std::shared_ptr<Transfer>& t) {
  char* host = nullptr;
  char* port = nullptr;
  curl_url_get(t->request.parsed.get(), CURLUPART_HOST, &host, 0);
  curl_url_get(t->request.parsed.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
  t->host = std::string(host ? host : "") + ":" + (port ? port : "");
  curl_free(host);
  curl_free(port);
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
    bool waiting;
    {
      std::lock_guard lock(t->mutex);
      waiting = t->phase == Transfer::Phase::Waiting;
    }
    if (!waiting) {
      it = waiting_.erase(it);
      continue;
    }
    if (blocked[t->host] || !has_room(*t)) {
      blocked[t->host] = true;
      ++it;
      continue;
    }
    it = waiting_.erase(it);
    start_transfer(t);
  }
}

void Engine::start_transfer(const std::shared_ptr<Transfer>& tp) {
  Transfer& t = *tp;
  {
    std::lock_guard lock(t.mutex);
    if (t.phase != Transfer::Phase::Waiting) return;  // cancelled before it started
  }
  const PreparedRequest& r = t.request;
  CURL* e = curl_easy_init();
  if (!e) {
    HeadDone done;
    {
      std::lock_guard lock(t.mutex);
      t.phase = Transfer::Phase::Finished;
      done = std::move(t.on_head);
    }
    if (done) done(fail("error sending request for url (" + r.url + "): out of memory"));
    return;
  }
  t.easy = e;
  curl_easy_setopt(e, CURLOPT_CURLU, r.parsed.get());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error_buffer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  t.jar = config_.jar;
  t.hop_allowed = &config_.hop_allowed;
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &on_prerequest);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (follows(t)) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, r.max_redirections);
  }
  if (r.connect_timeout_ms)
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, *r.connect_timeout_ms));
  ca_->apply(e);
  // Only the request's own proxy record counts: "" stops libcurl reading proxy variables.
  if (r.proxy) {
    curl_easy_setopt(e, CURLOPT_PROXY, r.proxy->url.c_str());
    if (r.proxy->username) curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, r.proxy->username->c_str());
    if (r.proxy->password) curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, r.proxy->password->c_str());
    if (r.proxy->username) curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    if (!r.proxy->no_proxy.empty()) curl_easy_setopt(e, CURLOPT_NOPROXY, r.proxy->no_proxy.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_PROXY, "");
  }
  if (config_.jar) config_.jar->attach(e);

  bool has_type = false;
  for (const auto& [name, value] : r.headers) {
    if (name == "content-type") has_type = true;
    // "name;" is libcurl's way to send a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    t.header_list = curl_slist_append(t.header_list, line.c_str());
  }
  t.header_list = curl_slist_append(t.header_list, "Expect:");
  const bool post_like = r.body || r.method == "POST";
  if (post_like && !has_type) t.header_list = curl_slist_append(t.header_list, "Content-Type:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);

  if (r.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (post_like) {
    static const char kEmpty[] = "";
    const char* data =
        r.body && !r.body->empty() ? reinterpret_cast<const char*>(r.body->data()) : kEmpty;
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(r.body ? r.body->size() : 0));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, data);
    if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  } else if (r.method != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  active_.push_back(tp);
  ++running_per_host_[t.host];
  curl_multi_add_handle(multi_of(multi_), e);
}

void Engine::finish_transfer(Transfer* t, int curl_code) {
  auto code = static_cast<CURLcode>(curl_code);
  std::string detail = t->error_buffer[0] ? t->error_buffer : curl_easy_strerror(code);
  if (!t->head_sent) {
    if (code == CURLE_OK) {
      deliver_head(*t);
    } else {
      std::string message =
          t->refused ? *t->refused
          : code == CURLE_TOO_MANY_REDIRECTS
              ? "error following redirect for url (" + t->request.url + "): " + detail
              : "error sending request for url (" + t->request.url + "): " + detail;
      HeadDone done;
      {
        std::lock_guard lock(t->mutex);
        if (t->phase == Transfer::Phase::Waiting) t->phase = Transfer::Phase::Finished;
        done = std::move(t->on_head);
      }
      drop_transfer(t);
      if (done) done(fail(message));
      return;
    }
  }
  ChunkDone done;
  std::optional<Result<Bytes>> chunk;
  {
    std::lock_guard lock(t->mutex);
    t->body_done = true;
    if (code != CURLE_OK) t->body_error = "error decoding response body: " + detail;
    if (t->on_chunk) {
      chunk = take_chunk(*t);
      if (chunk) done = std::move(t->on_chunk);
    }
  }
  drop_transfer(t);
  if (done) done(std::move(*chunk));
}

// Network thread: takes the transfer off the multi handle; its state stays with its owners.
void Engine::drop_transfer(Transfer* t) {
  auto it = std::find_if(active_.begin(), active_.end(), [&](auto& a) { return a.get() == t; });
  if (it == active_.end()) return;
  std::shared_ptr<Transfer> keep = *it;
  active_.erase(it);
  if (auto n = running_per_host_.find(t->host); n != running_per_host_.end() && --n->second == 0)
    running_per_host_.erase(n);
  room_changed_ = true;
  curl_multi_remove_handle(multi_of(multi_), t->easy);
  curl_easy_cleanup(t->easy);
  t->easy = nullptr;
}

}  // namespace lumora::fetch
