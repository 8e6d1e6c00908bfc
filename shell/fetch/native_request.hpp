#pragma once
// A NativeRequest record from the page, checked and turned into what one transfer needs.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/result.hpp"
#include "shell/fetch/curl_url.hpp"
#include "shell/fetch/data_url.hpp"
#include "shell/fetch/header_rules.hpp"

namespace lumora::fetch {

struct Proxy {
  std::string url;
  std::optional<std::string> username, password;
  std::string no_proxy;
};

struct PreparedRequest {
  std::string method;
  std::string url;                   // as the page gave it
  std::shared_ptr<Curl_URL> parsed;  // http(s): the very handle the allow-list judged
  std::optional<DataUrl> data_url;   // data: answered locally
  HeaderList headers;                // what goes out, shell's additions included
  std::optional<std::vector<std::uint8_t>> body;
  long max_redirections = 10;
  std::optional<long> connect_timeout_ms;
  std::optional<Proxy> proxy;  // the one that applies to this URL's scheme
};

// `origin` is the calling page's; `allowed_host` the Kick site's host.
Result<PreparedRequest> prepare_request(const nlohmann::json& args, std::string_view origin,
                                        std::string_view allowed_host);

}  // namespace lumora::fetch
