#include "shell/bridge/bridge.hpp"

#include <algorithm>
#include <utility>

namespace lumora::bridge {

std::uint32_t HandleTable::add(std::shared_ptr<Resource> r) {
  // next_ is not reset by take or clear, so a released number is not handed out again until the
  // 32-bit counter wraps.
  std::uint32_t rid = next_++;
  items_.emplace_back(rid, std::move(r));
  return rid;
}

std::shared_ptr<Resource> HandleTable::get(std::uint32_t rid) const {
  for (auto& [id, r] : items_) {
    if (id == rid) return r;
  }
  return nullptr;
}

std::shared_ptr<Resource> HandleTable::take(std::uint32_t rid) {
  auto it =
      std::find_if(items_.begin(), items_.end(), [&](auto& item) { return item.first == rid; });
  if (it == items_.end()) return nullptr;
  std::shared_ptr<Resource> r = std::move(it->second);
  items_.erase(it);
  return r;
}

void HandleTable::clear() {
  // Move out first: a resource's destructor may look at the table.
  auto items = std::move(items_);
  items_.clear();
}

Reply::Reply(std::shared_ptr<Sink> sink) : slot_(std::make_shared<Slot>(Slot{std::move(sink)})) {}

// A reply answers once; later uses are ignored.
std::shared_ptr<Reply::Sink> Reply::claim() { return std::exchange(slot_->sink, nullptr); }

void Reply::ok(Json v) {
  if (auto s = claim()) s->value(std::move(v));
}

void Reply::bytes(Bytes b) {
  if (auto s = claim()) s->bytes(std::move(b));
}

void Reply::bytes(EncodedBytes b) {
  if (auto s = claim()) s->encoded(std::move(b));
}

void Reply::fail(std::string message) {
  if (auto s = claim()) s->failure(std::move(message));
}

void Registry::add(OperationName name, Operation op) {
  for (auto& [n, o] : ops_) {
    if (n == name.text()) {
      o = std::move(op);
      return;
    }
  }
  ops_.emplace_back(std::string(name.text()), std::move(op));
}

std::vector<std::string> Registry::names() const {
  std::vector<std::string> out;
  for (const auto& op : ops_) out.push_back(op.first);
  return out;
}

// The pointer aims into ops_; an add that grows the vector invalidates it.
const Operation* Registry::find(const std::string& name) const {
  for (auto& [n, o] : ops_) {
    if (n == name) return &o;
  }
  return nullptr;
}

}  // namespace lumora::bridge
