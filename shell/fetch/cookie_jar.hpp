#pragma once
// The native fetch's cookie jar, persisted in "<data folder>/.cookies". libcurl's cookie engine,
// shared by every transfer through one share handle, matches and sends the cookies; the jar's
// own bounded record (cookie_store.hpp) decides what is kept: every Set-Cookie header goes
// through it, and what it refuses, deletes or pushes out is taken out of libcurl's engine too.
// Saves run on a saver thread, at most one a second and always one after the last change; the
// cookies are copied under the lock and the file is written outside it.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/core/result.hpp"
#include "shell/fetch/cookie_store.hpp"

namespace lumora::fetch {

class CookieJar {
 public:
  // Creates the folder when needed and opens (or creates) the file; an unreadable or
  // unparsable file gives an empty jar. Fails only when the folder or file can't be made.
  static Result<std::unique_ptr<CookieJar>> open(const std::filesystem::path& folder,
                                                 CookieLimits limits = {});
  ~CookieJar();  // writes a change not yet saved
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // Gives a transfer (CURL*) the shared cookie engine.
  void attach(void* easy);
  // One Set-Cookie header value from the answer of `url`. Thread-safe.
  void store(std::string_view set_cookie, std::string_view url);
  // Marks the jar changed: the saver writes it within a second. Thread-safe.
  void schedule_save();
  // The final save at exit: writes the current jar now.
  void save_now();
  // Files written so far.
  std::uint64_t writes() const;

  static constexpr std::chrono::milliseconds kSaveInterval{1000};

 private:
  CookieJar(std::filesystem::path file, CookieLimits limits);
  void load();
  void import_lines(const std::vector<std::string>& lines);
  struct Snapshot {
    std::uint64_t seq = 0;
    std::vector<Cookie> cookies;
  };
  Snapshot snapshot();
  void saver_loop();
  void write(const Snapshot& snap);

  std::filesystem::path file_;
  void* share_ = nullptr;             // CURLSH*
  std::array<std::mutex, 16> locks_;  // one per curl_lock_data

  std::mutex io_;            // guards io_easy_, the handle that imports into the engine
  void* io_easy_ = nullptr;  // CURL*

  std::mutex store_mutex_;  // the jar's one lock: the record and the snapshot numbering
  CookieStore store_;
  std::uint64_t next_seq_ = 1;

  // Writes are numbered so an older snapshot never overwrites a newer one.
  mutable std::mutex write_mutex_;
  std::uint64_t written_seq_ = 0;
  std::uint64_t writes_ = 0;

  std::mutex pending_mutex_;
  std::condition_variable pending_cv_;
  bool dirty_ = false;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point last_write_{};
  std::thread saver_;
};

}  // namespace lumora::fetch
