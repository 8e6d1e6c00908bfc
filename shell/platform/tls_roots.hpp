#pragma once
// The certificate authorities the system trusts, for HTTPS clients that take a PEM bundle.
#include <string>

namespace lumora::platform {

// The system's trusted root certificates as PEM text, to which a development build appends
// its own certificate. POSIX: the distribution's bundle file (the first of the well-known
// places that exists). Windows: the certificates of the current user's and the machine's
// "ROOT" stores, each written as PEM. Empty when none can be read.
std::string system_ca_pem();

}  // namespace lumora::platform
