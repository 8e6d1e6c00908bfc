#include "shell/fetch/tls_roots.hpp"

#include <fstream>
#include <sstream>

#include <curl/curl.h>

namespace lumora::fetch {

std::string ca_bundle_with(std::string_view extra_pem) {
  if (extra_pem.empty()) return {};
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  const char* system = info && info->cainfo ? info->cainfo : "/etc/ssl/certs/ca-certificates.crt";
  std::ifstream in(system, std::ios::binary);
  std::stringstream bundle;
  bundle << in.rdbuf();
  std::string out = bundle.str();
  if (!out.empty() && out.back() != '\n') out += '\n';
  out += extra_pem;
  return out;
}

}  // namespace lumora::fetch
