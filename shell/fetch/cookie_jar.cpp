/*
 * Keeps libcurl's cookies in step with a file on disk. open() prepares the folder and file, builds
 * the jar and loads the saved cookies through a private easy handle that shares its cookies with
 * the attached transfers. A save reads the cookies back through the same handle into a numbered
 * text, which the saver thread, or save_now on the caller's thread, writes out. Attached handles
 * must be cleaned up before the jar is destroyed, since they use its share handle and mutexes.
 */
#include "shell/fetch/cookie_jar.hpp"

#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "shell/fetch/cookie_file.hpp"
#include "shell/platform/data_folder.hpp"
#include "shell/platform/durable_file.hpp"

namespace lumora::fetch {

namespace {

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

Result<std::unique_ptr<CookieJar>> CookieJar::open(const std::filesystem::path& folder) {
  if (auto made = platform::create_private_folder(folder); !made) {
    return fail("cannot create the data folder: " + made.error());
  }
  std::filesystem::path file = folder / ".cookies";
  // Opened for reading and appending so a missing file is created and a locked one fails here.
  if (auto opened = platform::ensure_private_file(file); !opened) {
    return fail("cannot open the cookie file: " + opened.error());
  }
  // The constructor is private, so make_unique can't reach it. If a handle is missing, the early
  // return destroys the jar, which also stops and joins the saver thread.
  std::unique_ptr<CookieJar> jar(new CookieJar(file));
  if (!jar->share_ || !jar->io_easy_) return fail("cannot set up the cookie engine");
  jar->load();
  return jar;
}

CookieJar::CookieJar(std::filesystem::path file) : file_(std::move(file)) {
  share_ = curl_share_init();
  if (share_) {
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieJar::lock_cb);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieJar::unlock_cb);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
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
  // The easy handle goes first, because curl_share_cleanup refuses a share still in use.
  if (io_easy_) curl_easy_cleanup(io_easy_);
  if (share_) curl_share_cleanup(share_);
}

void CookieJar::lock_cb(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<CookieJar*>(self)->locks_[data].lock();
}

void CookieJar::unlock_cb(CURL*, curl_lock_data data, void* self) {
  static_cast<CookieJar*>(self)->locks_[data].unlock();
}

void CookieJar::attach(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_SHARE, share_);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the engine on, no file of curl's own
}

void CookieJar::load() {
  std::ifstream in(file_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto cookies = parse_cookie_file(text.str(), now());
  if (!cookies) return;  // unreadable or unparsable: start empty, say nothing
  std::lock_guard lock(io_);
  for (const Cookie& c : *cookies) {
    curl_easy_setopt(io_easy_, CURLOPT_COOKIELIST, netscape_line(c).c_str());
  }
}

CookieJar::Snapshot CookieJar::snapshot() {
  std::vector<Cookie> cookies;
  std::uint64_t seq = 0;
  {
    std::lock_guard lock(io_);
    // Numbered under the same lock as the export, so a higher number never means an earlier
    // export.
    seq = next_seq_++;
    curl_slist* list = nullptr;
    curl_easy_getinfo(io_easy_, CURLINFO_COOKIELIST, &list);
    for (curl_slist* item = list; item; item = item->next) {
      if (auto c = parse_netscape_line(item->data)) cookies.push_back(std::move(*c));
    }
    curl_slist_free_all(list);
  }
  return Snapshot{seq, cookie_file_text(cookies, now())};
}

void CookieJar::schedule_save() {
  Snapshot snap = snapshot();
  {
    std::lock_guard lock(pending_mutex_);
    // Two callers may arrive here out of order; the higher number stays, and at most one save
    // waits.
    if (!pending_ || pending_->seq < snap.seq) pending_ = std::move(snap);
  }
  pending_cv_.notify_all();
}

void CookieJar::save_now() {
  Snapshot snap = snapshot();
  {
    std::lock_guard lock(pending_mutex_);
    pending_.reset();  // the final snapshot supersedes it
  }
  write(snap);
}

void CookieJar::saver_loop() {
  std::unique_lock lock(pending_mutex_);
  for (;;) {
    pending_cv_.wait(lock, [this] { return pending_ || stopping_; });
    // Nothing pending here means stopping_ woke the thread, so a save queued before the destructor
    // ran is still attempted before the loop ends.
    if (!pending_) return;
    Snapshot snap = std::move(*pending_);
    pending_.reset();
    // Unlocked during the write so that schedule_save doesn't wait for the disk.
    lock.unlock();
    write(snap);
    lock.lock();
  }
}

// A crash or power loss leaves the old file or the new one, never a torn one. A failed save
// is silent and keeps the previous file.
void CookieJar::write(const Snapshot& snap) {
  std::lock_guard lock(write_mutex_);
  // The saver may hold snapshot 4 while save_now writes 5; if 4 gets the lock second, it is
  // dropped.
  if (snap.seq <= written_seq_) return;
  if (platform::replace_file_durably(file_, snap.text)) written_seq_ = snap.seq;
}

}  // namespace lumora::fetch
