/*
 * Mints and checks playback tokens and keeps the key that signs them on disk. A token is three
 * Base64url parts joined by dots: a fixed header, the claims, and an HMAC-SHA256 over the first
 * two, so checking one takes the key and no stored record. Minting and checking share the helpers
 * here, and a token passes only under the key that signed it. The key comes from the file an
 * earlier run wrote, or is made and saved on first use.
 */
#include "kick_tokens.hpp"

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace lumora::devserver {

namespace {
std::string base64url(std::string_view bytes) {
  // The length macro counts a closing NUL: a 32-byte MAC needs 43 characters, so 44 bytes are
  // reserved.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                  '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // Cuts off that NUL, which would otherwise end up in the middle of the token.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

// Decoded bytes are never more than the text's characters, so a buffer of the text's size is
// enough. Text outside the URL-safe alphabet, or with padding, gives nullopt.
std::optional<std::string> unbase64url(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string hmac(const std::string& key, std::string_view message) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                              key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return std::string(reinterpret_cast<const char*>(mac), sizeof mac);
}

const std::string kHeader = R"({"alg":"HS256","typ":"JWT"})";
}  // namespace

std::string PlaybackTokens::mint(std::string_view channel, std::string_view scope,
                                 std::int64_t exp) const {
  const nlohmann::json claims{{"channel", channel}, {"scope", scope}, {"exp", exp}};
  // The MAC covers the encoded text, not the JSON, so a check needs no re-serialising that might
  // order or space the claims differently.
  const std::string signed_part = base64url(kHeader) + "." + base64url(claims.dump());
  return signed_part + "." + base64url(hmac(key_, signed_part));
}

TokenCheck PlaybackTokens::check(std::string_view token, std::string_view channel,
                                 std::string_view scope, std::int64_t now) const {
  const auto dot = token.rfind('.');
  if (dot == std::string_view::npos) return TokenCheck::kForged;
  const auto mac = unbase64url(token.substr(dot + 1));
  const std::string expected = hmac(key_, token.substr(0, dot));
  // The sizes are compared first because sodium_memcmp reads expected.size() bytes from both
  // sides. It takes the same time wherever the bytes differ.
  if (!mac || mac->size() != expected.size() ||
      sodium_memcmp(mac->data(), expected.data(), expected.size()) != 0)
    return TokenCheck::kForged;
  const auto first = token.find('.');
  const auto payload = unbase64url(token.substr(first + 1, dot - first - 1));
  if (!payload) return TokenCheck::kForged;
  // With exceptions off, bad JSON gives a discarded value, which is_object() refuses.
  const auto claims = nlohmann::json::parse(*payload, nullptr, false);
  if (!claims.is_object() || claims.value("channel", "") != channel ||
      claims.value("scope", "") != scope || !claims.contains("exp") ||
      !claims["exp"].is_number_integer())
    return TokenCheck::kForged;
  return now < claims["exp"].get<std::int64_t>() ? TokenCheck::kValid : TokenCheck::kExpired;
}

Result<std::string> load_token_key(const std::string& data_dir) {
  namespace fs = std::filesystem;
  const fs::path path = fs::path(data_dir) / "kick-token.key";
  std::string key(crypto_auth_hmacsha256_KEYBYTES, '\0');
  if (std::ifstream in(path, std::ios::binary); in) {
    in.read(key.data(), static_cast<std::streamsize>(key.size()));
    // A file shorter than the key counts as missing, and a new key replaces it.
    if (in.gcount() == static_cast<std::streamsize>(key.size())) return key;
  }
  crypto_auth_hmacsha256_keygen(reinterpret_cast<unsigned char*>(key.data()));
  // Written beside the real file and renamed over it, so an interrupted write never leaves a
  // partial key under the real name.
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot write " + temp.string());
    fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write);
    out.write(key.data(), static_cast<std::streamsize>(key.size()));
    if (!out.flush()) return fail("cannot write " + temp.string());
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) return fail("cannot write " + path.string() + ": " + ec.message());
  return key;
}

}  // namespace lumora::devserver
