#include "test_server.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "devserver/http_listen.hpp"

namespace lumora::fetch::testing {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string cert_pem() { return read_file(LUMORA_TEST_CERT_DIR "/cert.pem"); }

TestServer::TestServer()
    : server_(LUMORA_TEST_CERT_DIR "/cert.pem", LUMORA_TEST_CERT_DIR "/key.pem") {
  server_.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [k, v] : req.headers) {
      std::string name = k;
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      headers[name] = v;
    }
    res.set_content(
        nlohmann::json{{"method", req.method}, {"headers", headers}, {"body", req.body}}.dump(),
        "application/json");
  });
  server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(nlohmann::json{{"method", req.method},
                                   {"body", req.body},
                                   {"length", req.get_header_value("Content-Length")},
                                   {"type", req.get_header_value("Content-Type")}}
                        .dump(),
                    "application/json");
  });
  server_.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    int n = std::stoi(req.matches[1]);
    if (n == 0) return res.set_content("arrived", "text/plain");
    res.set_redirect("/redirect/" + std::to_string(n - 1), 302);
  });
  // /redirect-to?to=<Location>&status=<3xx>; the hop's own cookie comes from the allowed host.
  server_.Get("/redirect-to", [](const httplib::Request& req, httplib::Response& res) {
    res.status = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 302;
    res.set_header("Location", req.get_param_value("to"));
    res.set_header("Set-Cookie", "hop=1; Max-Age=3600; Path=/");
  });
  // Where a redirect off the allowed host would land: counts arrivals and sets a cookie.
  server_.Get("/away", [this](const httplib::Request&, httplib::Response& res) {
    ++away_arrivals_;
    res.set_header("Set-Cookie", "away=1; Max-Age=3600; Path=/");
    res.set_content("other host", "text/plain");
  });
  server_.Get("/no-content",
              [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server_.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "text/plain");
  });
  server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    constexpr std::size_t kSize = 24u << 20;
    res.set_content_provider(kSize, "application/octet-stream",
                             [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               std::string block(std::min<std::size_t>(length, 64 * 1024), '\0');
                               for (std::size_t i = 0; i < block.size(); ++i) {
                                 block[i] = static_cast<char>((offset + i) * 7 % 251);
                               }
                               sink.write(block.data(), block.size());
                               return true;
                             });
  });
  server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
    ++slow_arrivals_;
    for (int i = 0; i < 500 && !released_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.set_content("late", "text/plain");
  });
  server_.Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "kept=1; Max-Age=3600; Path=/");
    res.set_header("Set-Cookie", "session=2; Path=/");
    res.set_content("ok", "text/plain");
  });
  // /cookie?set=<a Set-Cookie value>: answers with that one header.
  server_.Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", req.get_param_value("set"));
    res.set_content("ok", "text/plain");
  });
  // /many-cookies?from=<n>: 50 distinct persistent cookies, c<n> to c<n+49>.
  server_.Get("/many-cookies", [](const httplib::Request& req, httplib::Response& res) {
    int from = std::stoi(req.get_param_value("from"));
    for (int i = from; i < from + 50; ++i)
      res.set_header("Set-Cookie", "c" + std::to_string(i) + "=" + std::string(40, 'v') +
                                       "; Max-Age=86400; Path=/");
    res.set_content("ok", "text/plain");
  });
  server_.Get("/latin1", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Name", "caf\xe9");
    res.set_content("x", "text/plain");
  });
  // One request per connection, so idle keep-alive connections never hold the worker threads.
  server_.set_keep_alive_max_count(1);
  // The library gives a TLS handshake 5 s. The client's one network thread runs the concurrency
  // test's 24 handshakes side by side, which under the sanitizers and a loaded machine took
  // longer: the server gave up and reset the last ones (SSL_ERROR_SYSCALL, "getpeername()
  // failed"). Time limits are the tests' own business, not the server's.
  server_.set_read_timeout(120, 0);
  server_.set_write_timeout(120, 0);
  port_ = devserver::bind_with_backlog(server_, "127.0.0.1", 0, devserver::reuse_address);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  // Set first, so a /slow handler still waiting ends within about 10 ms; otherwise join() could be
  // held up until its wait runs out.
  released_ = true;
  server_.stop();
  thread_.join();
}

std::string TestServer::url(const std::string& path) const {
  return "https://localhost:" + std::to_string(port_) + path;
}

}  // namespace lumora::fetch::testing
