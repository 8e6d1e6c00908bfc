#pragma once
// The trust roots of one engine, parsed once and shared by every transfer: a parsed CA bundle
// costs about a megabyte and a full parse per connection otherwise.
#include <memory>
#include <string>

namespace lumora::fetch {

class CaStore {
 public:
  // Empty PEM: libcurl's default roots, which libcurl itself caches per multi handle.
  explicit CaStore(std::string pem);
  ~CaStore();
  CaStore(const CaStore&) = delete;
  CaStore& operator=(const CaStore&) = delete;

  // Gives one easy handle (CURL*) these roots.
  void apply(void* easy) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumora::fetch
