#include "http_common.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <thread>

#include "fields.hpp"

namespace lumora::devserver {

void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

size_t connection_limit() {
  constexpr size_t kReserve = 256;  // files, the database, the listening sockets
  constexpr size_t kFloor = 64;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 16384;
  const size_t open = static_cast<size_t>(limit.rlim_cur);
  return std::max(kFloor, open > kReserve ? (open - kReserve) / 2 : 0);
}

void ThreadPerConnection::enqueue(std::function<void()> fn) {
  {
    // Called from the accept loop: waiting here stops accepting until a connection ends.
    std::unique_lock l(mutex_);
    idle_.wait(l, [this] { return active_ < max_active_; });
    ++active_;
  }
  std::thread([this, fn = std::move(fn)] {
    fn();
    std::lock_guard l(mutex_);
    --active_;
    idle_.notify_all();
  }).detach();
}

void ThreadPerConnection::shutdown() {
  std::unique_lock l(mutex_);
  idle_.wait(l, [this] { return active_ == 0; });
}

void send_json(httplib::Response& res, const ApiReply& reply) {
  res.status = reply.status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(reply.body.dump(), "application/json; charset=utf-8");
}

std::optional<json> parse_body(const httplib::Request& req, httplib::Response& res) {
  auto body = json_object_body(req.body);
  if (!body) {
    send_json(res, api_error(400, body.error()));
    return std::nullopt;
  }
  return std::move(*body);
}

std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

httplib::Server::HandlerResponse refuse_unbounded_body(const httplib::Request& req,
                                                       httplib::Response& res) {
  if (!req.has_header("Transfer-Encoding")) return httplib::Server::HandlerResponse::Unhandled;
  res.set_header("Connection", "close");
  send_json(res, api_error(411, "o corpo precisa de Content-Length"));
  return httplib::Server::HandlerResponse::Handled;
}

void configure_server(httplib::Server& server) {
  server.new_task_queue = [] { return new ThreadPerConnection(); };
  server.set_payload_max_length(kMaxBodyBytes);
  // Clients call every 5 s; a connection that outlives that gap is reused instead of renegotiated.
  server.set_keep_alive_timeout(10);
  server.set_keep_alive_max_count(1000);
  // Small JSON answers on reused connections would otherwise wait for delayed ACKs. This
  // reaches only sockets the library makes later: main.cpp sets it on the listening sockets,
  // which are bound before the routes are configured.
  server.set_tcp_nodelay(true);
  server.set_pre_routing_handler(refuse_unbounded_body);
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const char* message = res.status == 404   ? "não encontrado"
                              : res.status == 413 ? "corpo grande demais"
                              : res.status == 405 ? "método não permitido"
                                                  : "pedido inválido";
        send_json(res, api_error(res.status, message));
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        // SQLite and JSON messages carry no bound values, so no password or token reaches the log.
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          fprintf(stderr, "devserver: internal error: %s\n", e.what());
        } catch (...) {
        }
        send_json(res, api_error(500, "erro interno do servidor"));
      });
}

}  // namespace lumora::devserver
