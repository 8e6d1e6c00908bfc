#pragma once
// The native side of the bridge: named operations, called from the page with one JSON argument
// record, answering a JSON value, raw bytes, or one failure message. The host delivers each
// call after the permission check (permission.hpp) and routes the answer back to the caller.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/body_source.hpp"
#include "shell/core/result.hpp"
#include "shell/core/view_id.hpp"

namespace lumora::bridge {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using lumora::ViewId;

// Anything the shell keeps for a web view under a handle (a prepared request, a response
// body, an available update). Destroyed when released or when its web view goes away.
struct Resource {
  virtual ~Resource() = default;
};

// Handles are small integers, per web view.
class HandleTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> r);
  std::shared_ptr<Resource> get(std::uint32_t rid) const;
  template <class T>
  std::shared_ptr<T> get_as(std::uint32_t rid) const {
    return std::dynamic_pointer_cast<T>(get(rid));
  }
  std::shared_ptr<Resource> take(std::uint32_t rid);  // removes it
  void clear();

 private:
  std::uint32_t next_ = 1;
  std::vector<std::pair<std::uint32_t, std::shared_ptr<Resource>>> items_;
};

// The answer of one call: used once, on the main thread. Answers for a web view that is gone
// are dropped. Long work happens elsewhere and posts its answer back (CallContext::post).
// Bytes together with the text of their answer (bytes_json_text in call.hpp), made by
// background work so that large answers cost the main thread no encoding. An empty text was
// not made (work that expected another reader of the bytes).
struct EncodedBytes {
  Bytes raw;
  std::string text;
};

class Reply {
 public:
  struct Sink {
    virtual ~Sink() = default;
    virtual void value(Json v) = 0;
    virtual void bytes(Bytes b) = 0;
    // A sink that sends text uses the ready text; others take the bytes.
    virtual void encoded(EncodedBytes b) { bytes(std::move(b.raw)); }
    virtual void failure(std::string message) = 0;
  };
  explicit Reply(std::shared_ptr<Sink> sink);
  void ok(Json v = nullptr);
  void bytes(Bytes b);
  void bytes(EncodedBytes b);
  void fail(std::string message);

 private:
  // Shared by copies, so the first answer through any copy is the only one.
  struct Slot {
    std::shared_ptr<Sink> sink;
  };
  std::shared_ptr<Sink> claim();
  std::shared_ptr<Slot> slot_;
};

// A page callback named inside an argument record as {"__channel": id}. Sends are ordered by
// index; the page reorders and drops the callback after the end marker.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual void send(Json message) = 0;  // {index, message}
  virtual void end() = 0;               // {index, end: true}
};

// What an operation knows of its caller. Valid only during the call on the main thread; copy
// out what later work needs.
struct CallContext {
  ViewId view = 0;
  std::string origin;  // the calling page's origin, e.g. "lumora://app"
  // The caller's handles; background work keeps a weak_ptr, which expires with the web view.
  std::shared_ptr<HandleTable> handles;
  // Run fn on the main thread (thread-safe). fn is dropped if the web view is gone by then.
  std::function<void(std::function<void()>)> post;
  // Open the callback channel named by a {"__channel": id} value found in the arguments.
  std::function<std::shared_ptr<Channel>(const Json& ref)> channel;
  // Host::serve_body_once for the calling page, while it lives: the address, or an empty one
  // where the host has no such way.
  std::function<std::string(std::weak_ptr<BodySource>)> serve_body;
};

using Operation = std::function<void(const Json& args, CallContext& ctx, Reply reply)>;

// An operation's name. The shell's come from the generated list (operations.hpp), so a name
// that is not in shell/bridge/operations.json does not compile.
class OperationName {
 public:
  explicit constexpr OperationName(std::string_view text) : text_(text) {}
  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

class Registry {
 public:
  void add(OperationName name, Operation op);
  const Operation* find(const std::string& name) const;
  std::vector<std::string> names() const;  // in the order added

 private:
  std::vector<std::pair<std::string, Operation>> ops_;
};

}  // namespace lumora::bridge
