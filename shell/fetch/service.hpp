#pragma once
// The native fetch on the bridge: startRequest, sendRequest, readBodyChunk, cancelRequest and
// cancelBody, over one engine and one cookie jar for the whole process.
#include <filesystem>
#include <memory>
#include <string>

#include "shell/bridge/bridge.hpp"
#include "shell/core/result.hpp"

namespace lumora::fetch {

class CookieJar;
class Engine;

struct FetchSettings {
  std::filesystem::path data_folder;  // holds ".cookies"
  std::string allowed_host;           // the Kick site's host; its subdomains are allowed too
  std::string extra_ca_pem;           // development builds: one more trusted certificate
};

class FetchService {
 public:
  // Creates the data folder when needed and loads the cookie jar; fails when the folder or
  // the cookie file can't be made.
  static Result<std::shared_ptr<FetchService>> start(const FetchSettings& settings);
  ~FetchService();

  void register_operations(bridge::Registry& registry);
  // At the application's end: stops the network thread and saves the jar once more.
  void shutdown();

 private:
  FetchService() = default;
  std::string allowed_host_;
  std::unique_ptr<CookieJar> jar_;
  std::shared_ptr<Engine> engine_;
};

}  // namespace lumora::fetch
