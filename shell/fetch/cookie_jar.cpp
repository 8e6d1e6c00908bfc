#include "shell/fetch/cookie_jar.hpp"

#include <curl/curl.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "shell/core/ascii.hpp"
#include "shell/fetch/cookie_file.hpp"
#include "shell/fetch/curl_url.hpp"
#include "shell/fetch/set_cookie.hpp"
#include "shell/platform/data_folder.hpp"
#include "shell/platform/durable_file.hpp"

namespace lumora::fetch {

namespace {

static_assert(CURL_LOCK_DATA_LAST <= 16);

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

CURL* easy_of(void* e) { return static_cast<CURL*>(e); }
CURLSH* share_of(void* s) { return static_cast<CURLSH*>(s); }

// libcurl's engine forgets a cookie when told of one of the same name, domain and path that
// has expired.
std::string deletion_line(Cookie c) {
  c.expires = 1;
  return netscape_line(c);
}

}  // namespace

Result<std::unique_ptr<CookieJar>> CookieJar::open(const std::filesystem::path& folder,
                                                   CookieLimits limits) {
  if (auto made = platform::create_private_folder(folder); !made) {
    return fail("cannot create the data folder: " + made.error());
  }
  std::filesystem::path file = folder / ".cookies";
  // Opened for reading and appending so a missing file is created and a locked one fails here.
  if (auto opened = platform::ensure_private_file(file); !opened) {
    return fail("cannot open the cookie file: " + opened.error());
  }
  std::unique_ptr<CookieJar> jar(new CookieJar(file, limits));
  if (!jar->share_ || !jar->io_easy_) return fail("cannot set up the cookie engine");
  jar->load();
  return jar;
}

CookieJar::CookieJar(std::filesystem::path file, CookieLimits limits)
    : file_(std::move(file)), store_(limits) {
  CURLSH* share = curl_share_init();
  share_ = share;
  if (share) {
    curl_lock_function lock = [](CURL*, curl_lock_data d, curl_lock_access, void* self) {
      static_cast<CookieJar*>(self)->locks_[d].lock();
    };
    curl_unlock_function unlock = [](CURL*, curl_lock_data d, void* self) {
      static_cast<CookieJar*>(self)->locks_[d].unlock();
    };
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  io_easy_ = curl_easy_init();
  if (io_easy_) attach(io_easy_);
  saver_ = std::thread([this] { saver_loop(); });
}

CookieJar::~CookieJar() {
  {
    std::lock_guard lock(pending_mutex_);
    stopping_ = true;
  }
  pending_cv_.notify_all();
  saver_.join();
  if (io_easy_) curl_easy_cleanup(easy_of(io_easy_));
  if (share_) curl_share_cleanup(share_of(share_));
}

void CookieJar::attach(void* easy) {
  curl_easy_setopt(easy_of(easy), CURLOPT_SHARE, share_of(share_));
  curl_easy_setopt(easy_of(easy), CURLOPT_COOKIEFILE, "");  // the engine on, no file of its own
}

void CookieJar::import_lines(const std::vector<std::string>& lines) {
  std::lock_guard lock(io_);
  for (const std::string& line : lines)
    curl_easy_setopt(easy_of(io_easy_), CURLOPT_COOKIELIST, line.c_str());
}

void CookieJar::load() {
  std::ifstream in(file_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto cookies = parse_cookie_file(text.str(), now());
  if (!cookies) return;  // unreadable or unparsable: start empty, say nothing
  std::vector<std::string> lines;
  {
    std::lock_guard lock(store_mutex_);
    for (Cookie& c : *cookies) store_.put(std::move(c), now());
    for (const Cookie& c : store_.persistent(now())) lines.push_back(netscape_line(c));
  }
  import_lines(lines);
}

void CookieJar::store(std::string_view set_cookie, std::string_view url) {
  CurlUrl u = parse_url(url);
  if (!u) return;
  std::string host = ascii_lower(url_part(u, UrlPart::Host).value_or(""));
  std::string path = url_part(u, UrlPart::Path).value_or("/");
  const std::int64_t t = now();
  auto cookie = parse_set_cookie(set_cookie, host, path, t);
  if (!cookie) return;  // ignored, as libcurl's engine ignores it
  std::vector<std::string> lines;
  {
    std::lock_guard lock(store_mutex_);
    for (const Cookie& gone : store_.put(*cookie, t)) lines.push_back(deletion_line(gone));
    // What the record keeps, libcurl's engine keeps as the record has it (its own reading of
    // two-digit years and far-off expiries differs); the rest it forgets.
    lines.push_back(store_.contains(*cookie) ? netscape_line(*cookie) : deletion_line(*cookie));
  }
  import_lines(lines);
}

CookieJar::Snapshot CookieJar::snapshot() {
  std::lock_guard lock(store_mutex_);
  return Snapshot{next_seq_++, store_.persistent(now())};
}

void CookieJar::schedule_save() {
  {
    std::lock_guard lock(pending_mutex_);
    dirty_ = true;
  }
  pending_cv_.notify_all();
}

void CookieJar::save_now() {
  {
    std::lock_guard lock(pending_mutex_);
    dirty_ = false;  // this save takes the latest state
  }
  write(snapshot());
}

std::uint64_t CookieJar::writes() const {
  std::lock_guard lock(write_mutex_);
  return writes_;
}

void CookieJar::saver_loop() {
  std::unique_lock lock(pending_mutex_);
  for (;;) {
    pending_cv_.wait(lock, [this] { return dirty_ || stopping_; });
    if (!dirty_) return;
    // At most one write a second; changes meanwhile join the next one.
    pending_cv_.wait_until(lock, last_write_ + kSaveInterval, [this] { return stopping_; });
    dirty_ = false;
    lock.unlock();
    write(snapshot());
    lock.lock();
    last_write_ = std::chrono::steady_clock::now();
  }
}

// A crash or power loss leaves the old file or the new one, never a torn one. A failed save
// is silent and keeps the previous file.
void CookieJar::write(const Snapshot& snap) {
  std::string text = cookie_file_text(snap.cookies, now());
  std::lock_guard lock(write_mutex_);
  if (snap.seq <= written_seq_) return;
  if (platform::replace_file_durably(file_, text)) {
    written_seq_ = snap.seq;
    ++writes_;
  }
}

}  // namespace lumora::fetch
