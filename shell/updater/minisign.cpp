/*
 * Decodes a public key and a signature and accepts the data only when two Ed25519 checks succeed
 * with that key. verify_minisign readies libsodium, then decode_key and decode_signature undo two
 * Base64 layers: the outer one gives a small text file, the inner one fixed-size records from its
 * lines. The key ids are compared before either signature is checked. The trusted comment is
 * handed out only after the second check, which covers it.
 */
#include "shell/updater/minisign.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <sodium.h>

namespace lumora::updater {

namespace {

constexpr std::string_view kUndecodable =
    "The signature could not be decoded: it must be the content of the signature file (.minisig) "
    "produced when the release was built";
// Far above any real signature file (a trusted comment is one line of text).
constexpr std::size_t kMaxSignatureText = 64 * 1024;

struct PublicKey {
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 32> key;
};

struct Signature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 64> sig;
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_sig;
};

bool sodium_ready() {
  // sodium_init gives 1 when the library is already set up, so only a negative value is a failure.
  // The static runs it once and keeps the answer, even when several threads call.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::optional<std::vector<std::uint8_t>> base64(std::string_view text, const char* ignore) {
  // Four characters give three bytes, and the extra 3 cover a remainder: 10 characters get room
  // for 9 bytes. The buffer is cut to the decoded length afterwards.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Decoding can stop at a character it doesn't accept and still return 0, so the end pointer must
  // also have reached the end of the text. Otherwise a valid start followed by other text would
  // pass.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length: 0xE2 shifted right by 4 is 14, so 3 bytes. A
    // continuation byte in the lead position gives 0 and fails.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// The lines of a key or signature file, "\r\n" or "\n" ended; a last line may lack its end.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // A final "\n" leaves text empty and adds no extra line, so the exact line counts the decoders
    // ask for hold with or without it.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

Result<PublicKey> decode_key(std::string_view key_b64) {
  auto file = base64(key_b64, " \t\r\n");
  if (!file) return fail(std::string(kInvalidEncoding));
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with("untrusted comment:"))
    return fail(std::string(kInvalidEncoding));
  auto record = base64(lines[1], nullptr);
  // 2 algorithm bytes, 8 of key id and 32 of key make 42. The fixed offsets below are valid only
  // because the size is exact.
  if (!record || record->size() != 42) return fail(std::string(kInvalidEncoding));
  if ((*record)[0] != 'E' || (*record)[1] != 'd') return fail("Unexpected signature algorithm");
  PublicKey k;
  std::copy(record->begin() + 2, record->begin() + 10, k.key_id.begin());
  std::copy(record->begin() + 10, record->end(), k.key.begin());
  return k;
}

Result<Signature> decode_signature(std::string_view sig_b64) {
  if (sig_b64.size() > kMaxSignatureText) return fail(std::string(kInvalidEncoding));
  auto file = base64(sig_b64, " \t\r\n");
  if (!file) return fail(std::string(kUndecodable));
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  if (!valid_utf8(text)) return fail(std::string(kUndecodable));
  auto lines = lines_of(text);
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") ||
      !lines[2].starts_with(kTrusted)) {
    return fail(std::string(kInvalidEncoding));
  }
  auto record = base64(lines[1], nullptr);
  auto global = base64(lines[3], nullptr);
  // Here 2 algorithm bytes, 8 of key id and 64 of signature make 74; the global signature stands
  // alone in its 64.
  if (!record || record->size() != 74 || !global || global->size() != 64)
    return fail(std::string(kInvalidEncoding));
  Signature s;
  if ((*record)[0] != 'E' || ((*record)[1] != 'd' && (*record)[1] != 'D'))
    return fail("This signature algorithm is not supported by this implementation");
  s.prehashed = (*record)[1] == 'D';
  std::copy(record->begin() + 2, record->begin() + 10, s.key_id.begin());
  std::copy(record->begin() + 10, record->end(), s.sig.begin());
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::copy(global->begin(), global->end(), s.global_sig.begin());
  return s;
}

}  // namespace

Result<std::string> verify_minisign(std::string_view pubkey_b64, std::string_view signature_b64,
                                    std::span<const std::uint8_t> data) {
  if (!sodium_ready()) return fail("the signature library could not be initialised");
  auto key = decode_key(pubkey_b64);
  if (!key) return key.failure();
  auto sig = decode_signature(signature_b64);
  if (!sig) return sig.failure();
  // Gives a mismatched key its own message instead of the general verification failure.
  if (key->key_id != sig->key_id) return fail(std::string(kDifferentKey));

  int bad = 0;
  if (sig->prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash;
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(sig->sig.data(), hash.data(), hash.size(), key->key.data());
  } else {
    bad = crypto_sign_verify_detached(sig->sig.data(), data.data(), data.size(), key->key.data());
  }
  if (bad) return fail(std::string(kVerificationFailed));

  // The second signed message is the 64 raw signature bytes, then the comment without its "trusted
  // comment: " prefix: a 20-byte comment makes 84 bytes. This ties the comment to this one
  // signature.
  std::vector<std::uint8_t> global(sig->sig.begin(), sig->sig.end());
  global.insert(global.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
  if (crypto_sign_verify_detached(sig->global_sig.data(), global.data(), global.size(),
                                  key->key.data()) != 0) {
    return fail(std::string(kVerificationFailed));
  }
  return std::move(sig->trusted_comment);
}

}  // namespace lumora::updater
