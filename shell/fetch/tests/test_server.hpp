#pragma once
// A local HTTPS server for the native fetch's integration tests, on a free port, presenting
// the development certificate.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#ifndef _WIN32
#include <httplib.h>
#endif

namespace lumora::fetch::testing {

// A path, never its narrow text: on Windows that goes through the ANSI code page.
std::string read_file(const std::filesystem::path& path);
std::string cert_pem();  // the certificate the server presents, for the client to trust

class TestServer {
 public:
  TestServer();
  ~TestServer();
  std::string url(const std::string& path) const;  // https://localhost:<port><path>
#ifdef _WIN32
  // Under wine the server is a program of the build machine (test_server_remote.cpp).
  void release_slow();
  int slow_arrivals() const;
  int away_arrivals() const;
  int port() const { return port_; }

 private:
  int port_ = 0;
#else
  void release_slow() { released_ = true; }
  int slow_arrivals() const { return slow_arrivals_; }
  int away_arrivals() const { return away_arrivals_; }
  int port() const { return port_; }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> released_{false};
  std::atomic<int> slow_arrivals_{0};
  std::atomic<int> away_arrivals_{0};
#endif
};

}  // namespace lumora::fetch::testing
