#pragma once
// The jar's own record of its cookies, in the order they were made, bounded as browsers bound
// theirs: so many per domain and in all, and a byte budget that keeps ".cookies" small; the
// oldest go first. Pure: no I/O, no libcurl.
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/fetch/cookie_file.hpp"

namespace lumora::fetch {

struct CookieLimits {
  std::size_t per_domain = 180;  // Chromium's and Firefox's figure
  std::size_t total = 3000;
  std::size_t total_bytes = 1u << 20;  // about the size of the file they make
};

class CookieStore {
 public:
  explicit CookieStore(CookieLimits limits = {}) : limits_(limits) {}

  // Stores the cookie, replacing one of the same name, domain and path in its place in age.
  // One expired at `now` only deletes its namesake. Answers the cookies that left the store
  // (the replaced one, expired ones, and those pushed out by the limits).
  std::vector<Cookie> put(Cookie c, std::int64_t now);

  // The cookies to write: unexpired, with an expiry, oldest first.
  std::vector<Cookie> persistent(std::int64_t now) const;
  bool contains(const Cookie& c) const;  // one of its name, domain and path
  std::size_t size() const { return order_.size(); }

 private:
  using Order = std::list<Cookie>;
  static std::string key(const Cookie& c);
  static std::size_t cost(const Cookie& c);
  void erase(Order::iterator it, std::vector<Cookie>& out);
  void evict_oldest(const std::string* domain, std::vector<Cookie>& out);

  CookieLimits limits_;
  Order order_;  // oldest first
  std::unordered_map<std::string, Order::iterator> by_key_;
  std::unordered_map<std::string, std::size_t> per_domain_;
  std::size_t bytes_ = 0;
};

}  // namespace lumora::fetch
