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

class ThreadPerConnection : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t active_ = 0;
};

void send_json(httplib::Response& res, const ApiReply& reply);
// Parses a request body that must be a JSON object; an empty body counts as {}.
std::optional<json> parse_body(const httplib::Request& req, httplib::Response& res);
std::string html_escape(std::string_view text);
// Applies limits, the thread model and a JSON body for bare error statuses.
void configure_server(httplib::Server& server);

}  // namespace lumora::devserver
