/*
 * Returns the first non-empty CA bundle among some well-known paths, or an empty string when none
 * can be read.
 */
#include "shell/platform/tls_roots.hpp"

#include <array>
#include <fstream>
#include <sstream>

namespace lumora::platform {

std::string system_ca_pem() {
  // Debian and Ubuntu, Fedora and RHEL, openSUSE, Alpine and the BSDs.
  constexpr std::array<const char*, 4> kBundles = {"/etc/ssl/certs/ca-certificates.crt",
                                                   "/etc/pki/tls/certs/ca-bundle.crt",
                                                   "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"};
  for (const char* path : kBundles) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::stringstream bundle;
    bundle << in.rdbuf();
    // An empty bundle counts as missing, so the search moves on to the next path.
    if (!bundle.str().empty()) return bundle.str();
  }
  return {};
}

}  // namespace lumora::platform
