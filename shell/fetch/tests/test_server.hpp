#pragma once
// A local HTTPS server for the native fetch's integration tests, on a free port, presenting
// the development certificate.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

namespace lumora::fetch::testing {

std::string read_file(const std::string& path);
std::string cert_pem();  // the certificate the server presents, for the client to trust

class TestServer {
 public:
  TestServer();
  ~TestServer();
  std::string url(const std::string& path) const;  // https://localhost:<port><path>
  void release_slow() { released_ = true; }
  int slow_arrivals() const { return slow_arrivals_; }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> released_{false};
  std::atomic<int> slow_arrivals_{0};
};

}  // namespace lumora::fetch::testing
