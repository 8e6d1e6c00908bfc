#pragma once
// Trust roots for the native fetch: the system bundle, plus the development certificate in
// dev builds. libcurl takes one CA blob, so both go into it together.
#include <string>
#include <string_view>

namespace lumora::fetch {

// Empty when there is no extra certificate: libcurl then uses its own default bundle.
std::string ca_bundle_with(std::string_view extra_pem);

}  // namespace lumora::fetch
