/*
 * Turns a PEM certificate into the base64 SHA-256 of its public key structure, then into the
 * browser argument that carries this hash. The data passes from PEM to DER to a certificate
 * context, whose key part is encoded again as DER and hashed. A step whose failure is tested
 * returns its own message.
 */
#include "shell/host/webview2_dev_trust.hpp"

#include <windows.h>

#include <wincrypt.h>

#include <vector>

namespace lumora::host::webview2 {

Result<std::string> spki_sha256_base64(std::string_view pem) {
  DWORD der_size = 0;
  // With no buffer this call only reports the decoded size.
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &der_size, nullptr, nullptr)) {
    return fail("the development certificate is not PEM");
  }
  std::vector<BYTE> der(der_size);
  CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       der.data(), &der_size, nullptr, nullptr);
  PCCERT_CONTEXT cert = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), der_size);
  if (!cert) return fail("the development certificate is not an X.509 certificate");

  BYTE* spki = nullptr;
  DWORD spki_size = 0;
  // The flag makes the call allocate `spki` itself, which is why LocalFree releases it after
  // hashing.
  BOOL encoded = CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO,
                                     &cert->pCertInfo->SubjectPublicKeyInfo,
                                     CRYPT_ENCODE_ALLOC_FLAG, nullptr, &spki, &spki_size);
  CertFreeCertificateContext(cert);
  if (!encoded) return fail("cannot read the development certificate's key");

  BYTE hash[32];
  DWORD hash_size = sizeof hash;
  BOOL hashed = CryptHashCertificate2(L"SHA256", 0, nullptr, spki, spki_size, hash, &hash_size);
  LocalFree(spki);
  if (!hashed || hash_size != sizeof hash)
    return fail("cannot hash the development certificate's key");

  DWORD text_size = 0;
  CryptBinaryToStringA(hash, hash_size, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr,
                       &text_size);
  std::string text(text_size, '\0');
  if (!CryptBinaryToStringA(hash, hash_size, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, text.data(),
                            &text_size)) {
    return fail("cannot encode the development certificate's key hash");
  }
  // The size query counts the terminating null, the second call does not: 45, then 44 characters
  // for a 32-byte hash.
  text.resize(text_size);
  return text;
}

std::string trust_argument(const std::string& spki_hash) {
  return "--ignore-certificate-errors-spki-list=" + spki_hash;
}

}  // namespace lumora::host::webview2
