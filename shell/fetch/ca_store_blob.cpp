// Schannel builds: libcurl takes the roots as one PEM blob per transfer (it has no SSL context
// callback there); the text is kept once and lent to each handle without a copy. Revocation
// checks are best effort (below).
#include <curl/curl.h>

#include "shell/fetch/ca_store.hpp"

namespace lumora::fetch {

struct CaStore::Impl {
  std::string pem;
};

CaStore::CaStore(std::string pem) : impl_(std::make_unique<Impl>(Impl{std::move(pem)})) {}

CaStore::~CaStore() = default;

void CaStore::apply(void* easy) const {
  // Revocation is checked, but a check that cannot be made (the revocation server unreachable
  // behind a captive portal, or a TLS-inspecting antivirus whose own roots publish no list)
  // lets the connection go on instead of failing it with an opaque revocation error; a
  // certificate the check reports revoked is still refused. The cost: someone able to block
  // the revocation server could pass a revoked certificate, as browsers also allow.
  curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  if (impl_->pem.empty()) return;
  curl_blob blob{impl_->pem.data(), impl_->pem.size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
}

}  // namespace lumora::fetch
