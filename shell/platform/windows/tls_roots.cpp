/*
 * Collects the trusted roots of the current user and then the machine into one PEM text. A store
 * that can't be opened or a certificate that can't be encoded is skipped, and one found in both
 * stores appears twice.
 */
#include "shell/platform/tls_roots.hpp"

#include <windows.h>

#include <wincrypt.h>

namespace lumora::platform {

namespace {

void append_store(const wchar_t* store_name, DWORD location, std::string& out) {
  HCERTSTORE store = CertOpenStore(
      CERT_STORE_PROV_SYSTEM_W, 0, 0,
      location | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG, store_name);
  if (!store) return;
  PCCERT_CONTEXT cert = nullptr;
  // Each call frees the certificate passed in, so continue leaks nothing.
  while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
    DWORD size = 0;
    // Asks for the length, terminator included; the second call reports it without, hence the
    // resize.
    if (!CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded,
                              CRYPT_STRING_BASE64HEADER | CRYPT_STRING_NOCR, nullptr, &size)) {
      continue;
    }
    std::string pem(size, '\0');
    if (!CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded,
                              CRYPT_STRING_BASE64HEADER | CRYPT_STRING_NOCR, pem.data(), &size)) {
      continue;
    }
    pem.resize(size);
    out += pem;
    if (!out.empty() && out.back() != '\n') out += '\n';
  }
  CertCloseStore(store, 0);
}

}  // namespace

std::string system_ca_pem() {
  std::string out;
  append_store(L"ROOT", CERT_SYSTEM_STORE_CURRENT_USER, out);
  append_store(L"ROOT", CERT_SYSTEM_STORE_LOCAL_MACHINE, out);
  return out;
}

}  // namespace lumora::platform
