// OpenSSL builds: one X509_STORE for all of an engine's connections, handed to each new TLS
// context through libcurl's SSL context callback (libcurl does not cache roots given as a blob).
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "shell/fetch/ca_store.hpp"

namespace lumora::fetch {

struct CaStore::Impl {
  X509_STORE* store = nullptr;
  ~Impl() {
    if (store) X509_STORE_free(store);
  }
};

namespace {

X509_STORE* parse_store(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return nullptr;
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!infos) return nullptr;
  X509_STORE* store = X509_STORE_new();
  int added = 0;
  for (int i = 0; store && i < sk_X509_INFO_num(infos); ++i) {
    X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    if (info->crl) X509_STORE_add_crl(store, info->crl);
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  if (store && added == 0) {
    X509_STORE_free(store);
    return nullptr;
  }
  // The flags libcurl sets on the stores it builds itself.
  if (store) X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

CURLcode use_store(CURL*, void* ssl_ctx, void* store) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

}  // namespace

CaStore::CaStore(std::string pem) : impl_(std::make_unique<Impl>()) {
  if (!pem.empty()) impl_->store = parse_store(pem);
}

CaStore::~CaStore() = default;

void CaStore::apply(void* easy) const {
  if (!impl_->store) return;
  // Nothing for libcurl to load: the roots come from the shared store alone.
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &use_store);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, impl_->store);
}

}  // namespace lumora::fetch
