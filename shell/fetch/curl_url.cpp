#include "shell/fetch/curl_url.hpp"

namespace lumora::fetch {

CurlUrl parse_url(std::string_view url) {
  CurlUrl u(curl_url());
  if (!u) return nullptr;
  // Any scheme is parsed here; the callers decide which they accept.
  std::string text(url);
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return nullptr;
  }
  return u;
}

std::optional<std::string> url_part(const CurlUrl& url, CURLUPart part, unsigned flags) {
  char* out = nullptr;
  if (curl_url_get(url.get(), part, &out, flags) != CURLUE_OK || !out) return std::nullopt;
  std::string value(out);
  curl_free(out);
  return value;
}

}  // namespace lumora::fetch
