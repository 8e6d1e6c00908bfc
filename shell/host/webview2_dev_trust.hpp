#pragma once
// Development builds trust the one development certificate. WebView2 has no per-host pin, so
// the engine is told to accept that certificate's key wherever it is presented (Chromium's
// SPKI list); only the development servers hold its private key.
#include <string>
#include <string_view>

#include "shell/core/result.hpp"

namespace lumora::host::webview2 {

// Base64 of the SHA-256 of the certificate's SubjectPublicKeyInfo (DER).
Result<std::string> spki_sha256_base64(std::string_view certificate_pem);

// The browser argument that trusts that key.
std::string trust_argument(const std::string& spki_hash);

}  // namespace lumora::host::webview2
