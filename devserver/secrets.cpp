/*
 * Wraps libsodium to hash and check passwords and to make random tokens and passwords. A password
 * hash string carries its own salt and cost settings, so checking needs nothing else, while a
 * token digest has no salt: the same token gives the same digest and can be looked up by it.
 */
#include "secrets.hpp"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace lumora::devserver {

namespace {
// OWASP's argon2id floor (m = 19 MiB, t = 2): strong enough, quick enough for tests and benches.
constexpr unsigned long long kOps = 2;
constexpr size_t kMem = 19u * 1024u * 1024u;
}  // namespace

// sodium_init returns 1 when the library is already set up, so a repeated call also succeeds.
bool secrets_init() { return sodium_init() >= 0; }

std::string hash_password(std::string_view password) {
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), kOps, kMem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return std::string(out.data());
}

bool verify_password(const std::string& stored_hash, std::string_view password) {
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

void burn_password_check(std::string_view password) {
  // Hashed on the first call and then kept, so later calls cost one verification, like a real
  // check.
  static const std::string dummy = hash_password("not a real password");
  (void)verify_password(dummy, password);
}

std::string new_token() {
  std::array<unsigned char, 32> raw{};
  randombytes_buf(raw.data(), raw.size());
  // The length counts the closing zero: 32 bytes become 44 characters plus one.
  std::array<char, sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)> out{};
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), sodium_base64_VARIANT_ORIGINAL);
  return std::string(out.data());
}

std::string token_digest(std::string_view token) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> h{};
  crypto_hash_sha256(h.data(), reinterpret_cast<const unsigned char*>(token.data()), token.size());
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), h.data(), h.size());
  return std::string(hex.data());
}

std::string new_password(size_t length) {
  // Leaves out the look-alikes l, o, I, O, 0 and 1.
  static constexpr std::string_view alphabet =
      "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string out;
  for (size_t i = 0; i < length; ++i)
    out += alphabet[randombytes_uniform(static_cast<uint32_t>(alphabet.size()))];
  return out;
}

}  // namespace lumora::devserver
