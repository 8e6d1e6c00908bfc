#pragma once
// Binding a cpp-httplib server with a listen backlog fit for bursts of connections. The library
// listens with a backlog of 5, compiled in: a burst of new connections overflows the queue, and
// the ones dropped wait for the kernel to resend its SYN-ACK (1 s, then 3 s) or fail. Linux takes
// a second listen() on a listening socket as its new backlog. Used by the dev server and by the
// test servers.
#include <sys/socket.h>

#include <functional>
#include <memory>

#include <httplib.h>

namespace lumora::devserver {

// Binds `server` to host:port (port 0: any free one), with `options` applied to the listening
// socket before the bind; answers the port, or -1.
inline int bind_with_backlog(httplib::Server& server, const char* host, int port,
                             std::function<void(socket_t)> options) {
  auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
  server.set_socket_options([listening, options](socket_t sock) {
    *listening = sock;
    options(sock);
  });
  const int bound =
      port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound >= 0 && *listening != INVALID_SOCKET) ::listen(*listening, SOMAXCONN);
  return bound;
}

// SO_REUSEADDR only: the library's default SO_REUSEPORT would let a second server share a port
// that is already served, and split the connections between them.
inline void reuse_address(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace lumora::devserver
