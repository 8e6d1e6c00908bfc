// Schannel builds: libcurl takes the roots as one PEM blob per transfer (it has no SSL context
// callback there); the text is kept once and lent to each handle without a copy.
#include <curl/curl.h>

#include "shell/fetch/ca_store.hpp"

namespace lumora::fetch {

struct CaStore::Impl {
  std::string pem;
};

CaStore::CaStore(std::string pem) : impl_(std::make_unique<Impl>(Impl{std::move(pem)})) {}

CaStore::~CaStore() = default;

void CaStore::apply(void* easy) const {
  if (impl_->pem.empty()) return;
  curl_blob blob{impl_->pem.data(), impl_->pem.size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
}

}  // namespace lumora::fetch
