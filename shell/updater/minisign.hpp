#pragma once
// minisign signatures over an installer: the public key and the signature as the build and
// the manifest carry them (Base64 of the key file and of the signature file). Pure functions.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/core/result.hpp"

namespace lumora::updater {

inline constexpr std::string_view kDifferentKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";
inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";

// Checks `signature_b64` over `data` with `pubkey_b64`: key ids equal, the signature over the
// bytes ("Ed") or over their BLAKE2b-512 hash ("ED"), and the global signature over the
// signature and the trusted comment. Gives the trusted comment, which is signed too.
Result<std::string> verify_minisign(std::string_view pubkey_b64, std::string_view signature_b64,
                                    std::span<const std::uint8_t> data);

}  // namespace lumora::updater
