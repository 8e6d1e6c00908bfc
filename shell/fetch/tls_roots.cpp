/*
 * Joins the system's CA certificates and an extra one into a single PEM text, separated by a
 * newline.
 */
#include "shell/fetch/tls_roots.hpp"

#include "shell/platform/tls_roots.hpp"

namespace lumora::fetch {

std::string ca_bundle_with(std::string_view extra_pem) {
  if (extra_pem.empty()) return {};
  std::string out = platform::system_ca_pem();
  if (!out.empty() && out.back() != '\n') out += '\n';
  out += extra_pem;
  return out;
}

}  // namespace lumora::fetch
