#pragma once
// Pieces shared by both servers: one thread per connection (feeds hold theirs for hours),
// JSON answers, request-body parsing.
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "club.hpp"

namespace lumora::devserver {

constexpr size_t kMaxBodyBytes = 64 * 1024;

// Raises the process's descriptor limit to its hard limit (each open connection holds one).
void raise_descriptor_limit();
// Open connections per server; each holds a thread and a descriptor. A member holds about three
// (two feeds and a kept-alive request connection), so the bound comes from the descriptors the
// process may open, shared by both servers, less some for files and the database. Above it,
// new connections wait in the listen backlog until one ends (idle ones end after the
// keep-alive time-out).
size_t connection_limit();

class ThreadPerConnection : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(size_t max_active = connection_limit()) : max_active_(max_active) {}
  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

 private:
  const size_t max_active_;
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t active_ = 0;
};

void send_json(httplib::Response& res, const ApiReply& reply);
// Parses a request body that must be a JSON object; an empty body counts as {}.
std::optional<json> parse_body(const httplib::Request& req, httplib::Response& res);
std::string html_escape(std::string_view text);
// The body limit counts only bodies of a declared length: a chunked one would be read whole,
// however long. No client of these servers sends one, so it gets 411 unread. Installed as the
// pre-routing handler by configure_server; a server with its own must call it first.
httplib::Server::HandlerResponse refuse_unbounded_body(const httplib::Request& req,
                                                       httplib::Response& res);
// Applies limits, the thread model and a JSON body for bare error statuses.
void configure_server(httplib::Server& server);

}  // namespace lumora::devserver
