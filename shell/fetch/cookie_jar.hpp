#pragma once
// The native fetch's cookie jar: libcurl's cookie engine, shared by every transfer through one
// share handle behind one lock, persisted in "<data folder>/.cookies". Saves run on a saver
// thread: the cookies are copied under the lock, the file is written outside it, and a newer
// save replaces one still pending.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <curl/curl.h>

#include "shell/core/result.hpp"

namespace lumora::fetch {

class CookieJar {
 public:
  // Creates the folder when needed and opens (or creates) the file; an unreadable or
  // unparsable file gives an empty jar. Fails only when the folder or file can't be made.
  static Result<std::unique_ptr<CookieJar>> open(const std::filesystem::path& folder);
  ~CookieJar();
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // Gives a transfer the shared cookie engine.
  void attach(CURL* easy);
  // Copies the cookies now and queues the write. Thread-safe.
  void schedule_save();
  // The final save at exit: waits for any pending write, then writes the current jar.
  void save_now();

 private:
  explicit CookieJar(std::filesystem::path file);
  void load();
  struct Snapshot {
    std::uint64_t seq = 0;
    std::string text;
  };
  Snapshot snapshot();
  void saver_loop();
  void write(const Snapshot& snap);

  static void lock_cb(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock_cb(CURL*, curl_lock_data data, void* self);

  std::filesystem::path file_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;

  std::mutex io_;  // guards io_easy_ (import/export) and the snapshot numbering
  CURL* io_easy_ = nullptr;
  std::uint64_t next_seq_ = 1;

  // Writes are numbered so an older snapshot never overwrites a newer one.
  std::mutex write_mutex_;
  std::uint64_t written_seq_ = 0;

  std::mutex pending_mutex_;
  std::condition_variable pending_cv_;
  std::optional<Snapshot> pending_;
  bool stopping_ = false;
  std::thread saver_;
};

}  // namespace lumora::fetch
