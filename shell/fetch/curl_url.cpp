#include "shell/fetch/curl_url.hpp"

#include <curl/curl.h>

namespace lumora::fetch {

void CurlUrlDeleter::operator()(Curl_URL* u) const { curl_url_cleanup(u); }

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

std::optional<std::string> url_part(const Curl_URL* url, UrlPart part) {
  CURLUPart which = CURLUPART_URL;
  unsigned flags = 0;
  switch (part) {
    case UrlPart::Url:
      break;
    case UrlPart::Scheme:
      which = CURLUPART_SCHEME;
      break;
    case UrlPart::Host:
      which = CURLUPART_HOST;
      break;
    case UrlPart::Port:
      which = CURLUPART_PORT;
      flags = CURLU_DEFAULT_PORT;
      break;
    case UrlPart::Path:
      which = CURLUPART_PATH;
      break;
  }
  char* out = nullptr;
  // libcurl 7.88 takes the handle as non-const; reading does not change it.
  if (!url || curl_url_get(const_cast<Curl_URL*>(url), which, &out, flags) != CURLUE_OK || !out)
    return std::nullopt;
  std::string value(out);
  curl_free(out);
  return value;
}

}  // namespace lumora::fetch
