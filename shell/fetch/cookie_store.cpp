/*
 * Keeps cookies in a list by age, with an index by key, a count per domain and a running byte
 * total. put inserts a cookie and evicts others until the limits hold; removals go through erase,
 * which updates all four together and hands the cookie to the caller. The four must stay in step.
 */
#include "shell/fetch/cookie_store.hpp"

namespace lumora::fetch {

std::string CookieStore::key(const Cookie& c) { return c.name + '\n' + c.domain + '\n' + c.path; }

// Roughly what the cookie's record takes in the file.
std::size_t CookieStore::cost(const Cookie& c) {
  return c.name.size() + c.value.size() + 2 * (c.domain.size() + c.path.size()) + 160;
}

// The index, count and byte total are updated first, because they read the cookie that the move
// into out then empties.
void CookieStore::erase(Order::iterator it, std::vector<Cookie>& out) {
  by_key_.erase(key(*it));
  if (auto n = per_domain_.find(it->domain); n != per_domain_.end() && --n->second == 0)
    per_domain_.erase(n);
  bytes_ -= cost(*it);
  out.push_back(std::move(*it));
  order_.erase(it);
}

void CookieStore::evict_oldest(const std::string* domain, std::vector<Cookie>& out) {
  for (auto it = order_.begin(); it != order_.end(); ++it) {
    if (!domain || it->domain == *domain) return erase(it, out);
  }
}

std::vector<Cookie> CookieStore::put(Cookie c, std::int64_t now) {
  std::vector<Cookie> out;
  Order::iterator place = order_.end();
  if (auto old = by_key_.find(key(c)); old != by_key_.end()) {
    // The successor is taken before the erase; list iterators to other nodes stay valid, so the
    // new cookie lands where the old one stood.
    place = std::next(old->second);
    erase(old->second, out);
  }
  if (c.expires != 0 && c.expires <= now) return out;

  // Copied because c is moved next, and eviction can remove the new cookie itself while its domain
  // is still needed.
  const std::string domain = c.domain;
  auto it = order_.insert(place, std::move(c));
  by_key_.emplace(key(*it), it);
  ++per_domain_[domain];
  bytes_ += cost(*it);
  auto over = [&] {
    return per_domain_[domain] > limits_.per_domain || order_.size() > limits_.total ||
           bytes_ > limits_.total_bytes;
  };
  if (!over()) return out;
  // Expired cookies make room first, then the oldest go.
  for (auto e = order_.begin(); e != order_.end();) {
    auto next = std::next(e);
    if (e->expires != 0 && e->expires <= now) erase(e, out);
    e = next;
  }
  while (per_domain_[domain] > limits_.per_domain) evict_oldest(&domain, out);
  while (order_.size() > limits_.total || bytes_ > limits_.total_bytes) evict_oldest(nullptr, out);
  return out;
}

bool CookieStore::contains(const Cookie& c) const { return by_key_.contains(key(c)); }

std::vector<Cookie> CookieStore::persistent(std::int64_t now) const {
  std::vector<Cookie> out;
  for (const Cookie& c : order_) {
    if (c.expires != 0 && c.expires > now) out.push_back(c);
  }
  return out;
}

}  // namespace lumora::fetch
