#pragma once
// Development builds trust the one development certificate for the development hosts only,
// decided per request in ServerCertificateErrorDetected (ICoreWebView2_14): a request to any
// other host, or one that presents another certificate, keeps the engine's own verdict. A
// release build has no development certificate and handles nothing.
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/result.hpp"

namespace lumora::host::webview2 {

// Base64 of the SHA-256 of the certificate's SubjectPublicKeyInfo (DER).
Result<std::string> spki_sha256_base64(std::string_view certificate_pem);

// The request goes to one of the hosts (by name, any case; the port does not matter).
bool request_to_host(std::string_view uri, const std::vector<std::string>& hosts);

}  // namespace lumora::host::webview2
