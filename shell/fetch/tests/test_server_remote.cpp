// TestServer on Windows: the server runs as a program of the build machine
// (test_server_main.cpp), and LUMORA_FETCH_TEST_CONTROL names its control port. Each
// TestServer asks it for a fresh server, as the in-process one would be.
#include <curl/curl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "test_server.hpp"

namespace lumora::fetch::testing {

namespace {

// libcurl may deliver one answer in several calls, so each appends. Returning any other count than
// it was given would make libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::string control(const std::string& path) {
  const char* port = std::getenv("LUMORA_FETCH_TEST_CONTROL");
  // An empty variable counts as unset.
  if (!port || !*port) {
    throw std::runtime_error("LUMORA_FETCH_TEST_CONTROL is not set: start the test server first");
  }
  std::string url = "http://127.0.0.1:" + std::string(port) + path;
  std::string body;
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  // Keeps proxy settings in the environment from catching this loopback request.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  CURLcode code = curl_easy_perform(easy);
  // Before the check, so the handle is freed on the throwing path too.
  curl_easy_cleanup(easy);
  if (code != CURLE_OK) {
    throw std::runtime_error("the test server's control port did not answer: " +
                             std::string(curl_easy_strerror(code)));
  }
  return body;
}

}  // namespace

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string cert_pem() { return read_file(LUMORA_TEST_CERT_DIR "/cert.pem"); }

// /new replaces the program's current server, so only one TestServer can be in use at a time.
TestServer::TestServer() : port_(std::stoi(control("/new"))) {}

// Only frees waiting /slow requests; the server itself stays until the next /new or the program's
// end.
TestServer::~TestServer() { control("/release"); }

std::string TestServer::url(const std::string& path) const {
  return "https://localhost:" + std::to_string(port_) + path;
}

void TestServer::release_slow() { control("/release"); }

// std::stoi stops at the space: "3 1" gives 3.
int TestServer::slow_arrivals() const { return std::stoi(control("/counts")); }

int TestServer::away_arrivals() const {
  std::string counts = control("/counts");
  // For "3 1" the space is at 1, so the text from 2 on gives 1.
  return std::stoi(counts.substr(counts.find(' ') + 1));
}

}  // namespace lumora::fetch::testing
