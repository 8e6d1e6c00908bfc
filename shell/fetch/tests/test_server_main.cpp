// The fetch tests' HTTPS server as a program of its own, for the Windows build's tests under
// wine (which have no OpenSSL to run one in-process). It serves the same TestServer and, on a
// plain-HTTP control port printed on the first line of its output, lets the tests drive it:
//   GET /new      a fresh server (counts at zero); answers its port
//   GET /release  lets waiting /slow requests finish
//   GET /counts   "<slow arrivals> <away arrivals>"
// It ends when its standard input closes.
#include <httplib.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "devserver/http_listen.hpp"
#include "test_server.hpp"

using lumora::fetch::testing::TestServer;

int main() {
  std::mutex mutex;
  std::unique_ptr<TestServer> current;
  httplib::Server control;
  control.Get("/new", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    current.reset();
    current = std::make_unique<TestServer>();
    res.set_content(std::to_string(current->port()), "text/plain");
  });
  control.Get("/release", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    if (current) current->release_slow();
    res.set_content("ok", "text/plain");
  });
  control.Get("/counts", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    if (!current) return res.set_content("0 0", "text/plain");
    res.set_content(
        std::to_string(current->slow_arrivals()) + " " + std::to_string(current->away_arrivals()),
        "text/plain");
  });
  int port = lumora::devserver::bind_with_backlog(control, "127.0.0.1", 0,
                                                  lumora::devserver::reuse_address);
  std::thread serving([&] { control.listen_after_bind(); });
  std::cout << port << std::endl;
  // Ends with its caller: standard input closes when the test layer goes.
  while (std::getchar() != EOF) {
  }
  control.stop();
  serving.join();
  std::lock_guard lock(mutex);
  current.reset();
  return 0;
}
