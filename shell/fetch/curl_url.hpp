#pragma once
// RAII for libcurl's URL handle, and reading one part of it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

namespace lumora::fetch {

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// Parses an absolute URL; nullptr when libcurl refuses it.
CurlUrl parse_url(std::string_view url);

std::optional<std::string> url_part(const CurlUrl& url, CURLUPart part, unsigned flags = 0);

}  // namespace lumora::fetch
