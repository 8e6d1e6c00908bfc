#pragma once
// RAII for libcurl's URL handle, and reading one part of it. libcurl's header stays out of
// this one: the handle is its public struct, declared here only by name.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct Curl_URL;  // libcurl's CURLU

namespace lumora::fetch {

struct CurlUrlDeleter {
  void operator()(Curl_URL* u) const;
};
using CurlUrl = std::unique_ptr<Curl_URL, CurlUrlDeleter>;

enum class UrlPart { Url, Scheme, Host, Port, Path };

// Parses an absolute URL; nullptr when libcurl refuses it.
CurlUrl parse_url(std::string_view url);

// A part as libcurl gives it; for Port, the scheme's default when the URL names none.
std::optional<std::string> url_part(const Curl_URL* url, UrlPart part);
inline std::optional<std::string> url_part(const CurlUrl& url, UrlPart part) {
  return url_part(url.get(), part);
}

}  // namespace lumora::fetch
