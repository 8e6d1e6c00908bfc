/*
 * Answers certificate errors by comparing the hash of the presented key with dev_key_hash_.
 * install_dev_trust registers the handler; on an error it first matches the request's host with
 * request_to_host, then has spki_sha256_base64 turn the certificate's PEM into the hash. Only a
 * match on both changes the action; the other paths return S_OK with the action untouched.
 */
#include "shell/host/webview2_dev_trust.hpp"

#include <windows.h>

#include <wincrypt.h>

#include <vector>

#include "shell/core/ascii.hpp"
#include "shell/host/webview2_host.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora::host::webview2 {

Result<std::string> spki_sha256_base64(std::string_view pem) {
  DWORD der_size = 0;
  // With no output buffer the call only reports the size of the DER. The format flag expects the
  // BEGIN and END lines around the Base64.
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
  // Encodes just the key part of the certificate back to DER, in a buffer the call allocates and
  // LocalFree releases below. The input points into cert, so cert must live until this returns.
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
  // The size asked for here counts the closing zero, while the second call reports the length
  // without it. For 32 hash bytes that is 45, then 44, and the resize drops the extra character.
  CryptBinaryToStringA(hash, hash_size, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr,
                       &text_size);
  std::string text(text_size, '\0');
  if (!CryptBinaryToStringA(hash, hash_size, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, text.data(),
                            &text_size)) {
    return fail("cannot encode the development certificate's key hash");
  }
  text.resize(text_size);
  return text;
}

bool request_to_host(std::string_view uri, const std::vector<std::string>& hosts) {
  if (!istarts_with(uri, "https://")) return false;
  std::string_view rest = uri.substr(8);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;
  // Without a port rfind answers npos, and substr then keeps the whole authority.
  std::string_view host = authority.substr(0, authority.rfind(':'));
  for (const std::string& h : hosts) {
    if (iequals(host, h)) return true;
  }
  return false;
}

}  // namespace lumora::host::webview2

namespace lumora::host {

using webview2::ComPtr;

void WebView2Host::install_dev_trust(WebView2Win* win) {
  // With no hash set, no handler is registered.
  if (dev_key_hash_.empty()) return;
  ComPtr<ICoreWebView2_14> view;
  // A runtime without this interface can't report certificate errors here, so the window goes on
  // without the handler.
  if (FAILED(win->view->QueryInterface(IID_ICoreWebView2_14,
                                       reinterpret_cast<void**>(view.GetAddressOf())))) {
    return;
  }
  EventRegistrationToken token;
  view->add_ServerCertificateErrorDetected(
      webview2::handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
            LPWSTR raw = nullptr;
            args->get_RequestUri(&raw);
            std::string uri = platform::windows::narrow(webview2::take(raw));
            if (!webview2::request_to_host(uri, config_.dev_hosts)) return S_OK;
            ComPtr<ICoreWebView2Certificate> certificate;
            if (FAILED(args->get_ServerCertificate(&certificate)) || !certificate) return S_OK;
            LPWSTR pem = nullptr;
            if (FAILED(certificate->ToPemEncoding(&pem))) return S_OK;
            auto key = webview2::spki_sha256_base64(platform::windows::narrow(webview2::take(pem)));
            // A failed hash counts as no match. The key is compared, not the certificate, so one
            // reissued for the same key still matches.
            if (key && *key == dev_key_hash_) {
              args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
            }
            return S_OK;
          })
          .Get(),
      &token);
}

}  // namespace lumora::host
