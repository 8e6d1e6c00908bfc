/*
 * Runs libcurl's global initialisation and turns a failure code into an error carrying libcurl's
 * own text.
 */
#include "shell/fetch/http_client_init.hpp"

#include <curl/curl.h>

#include <string>

namespace lumora::fetch {

Result<void> init_http_client() {
  if (CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
    return fail(std::string("cannot set up the HTTP client: ") + curl_easy_strerror(rc));
  return {};
}

}  // namespace lumora::fetch
