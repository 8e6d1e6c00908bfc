/*
 * Verifies signatures against keys and files produced by the real minisign tool, so that the
 * verifier is held to the tool's format and not to a copy of its own assumptions. Two key pairs
 * are made once for the whole suite; the tests sign with them, damage single parts of the result
 * and compare the start of the error message. A signature travels as Base64 of the entire
 * signature file, so faults can lie in that outer layer, in the file's lines or in the
 * cryptographic check.
 */
#include "shell/updater/minisign.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace lumora::updater {
namespace {

using testing::base64;
using testing::bytes_of;

// Keys and signatures from the minisign tool itself, made once for these tests.
class Minisign : public ::testing::Test {
 protected:
  // Generating a key starts an external process, so both pairs are shared by the tests, which only
  // read them or sign with them. The scratch folder has to exist first.
  static void SetUpTestSuite() {
    dir_ = new std::filesystem::path(testing::scratch_dir());
    release_ = new testing::Signer(*dir_ / "release");
    other_ = new testing::Signer(*dir_ / "other");
  }
  static void TearDownTestSuite() {
    // Needs the path, so it runs before dir_ is deleted.
    std::filesystem::remove_all(*dir_);
    delete release_;
    delete other_;
    delete dir_;
  }
  static inline std::filesystem::path* dir_;
  static inline testing::Signer* release_;
  static inline testing::Signer* other_;
};

// The signature file's lines, to tamper with one of them.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    // On a last line without a newline, nl is npos and the length becomes huge; substr cuts it at
    // the end of the text, and the loop stops after this line.
    out.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}
// Ends every line with a newline, so it restores exactly what lines() took apart when the text
// ended with one.
std::string joined(const std::vector<std::string>& ls) {
  std::string out;
  for (const auto& l : ls) out += l + "\n";
  return out;
}

TEST_F(Minisign, SignaturesFromTheMinisignTool) {
  const std::string installer = "MZ an installer\x00\x01\x02 with bytes";
  const std::string good_ed = release_->sign_text(installer);
  const std::string good_legacy = release_->sign_text(installer, true);

  std::string tampered = installer;
  tampered[3] ^= 1;
  auto changed_comment = lines(good_ed);
  // Index 2 is the trusted comment, which the file's second signature covers; changing it must
  // fail although the installer's own signature is untouched.
  changed_comment[2] = "trusted comment: another release";
  auto bad_alg = lines(good_ed);
  {
    // The size of a minisign signature record: 2 bytes of algorithm, 8 of key ID and 64 of
    // signature.
    std::string raw(74, '\0');
    // Same record with an unknown algorithm tag.
    raw[0] = 'X';
    raw[1] = 'Y';
    bad_alg[1] = base64(raw);
  }

  struct Case {
    const char* name;
    std::string signature;  // Base64, as the manifest carries it
    std::string data;
    std::string pubkey;
    const char* error;  // "" when verified; otherwise the start of the message
  };
  const std::string key = release_->pubkey_b64;
  // A value that is not Base64, or that does not decode to text, could not be decoded; 101
  // characters fail because Base64 comes in groups of four. A value that decodes to text without
  // the expected lines has an invalid encoding, as with half a file. Faults in the public key
  // report an invalid encoding in either case. A signature by another key gets its own message,
  // distinct from a failed verification.
  const Case cases[] = {
      {"good ED (prehashed)", base64(good_ed), installer, key, ""},
      {"good Ed (legacy)", base64(good_legacy), installer, key, ""},
      {"empty installer", release_->sign(""), "", key, ""},
      {"tampered byte, ED", base64(good_ed), tampered, key, "The signature verification failed"},
      {"tampered byte, Ed", base64(good_legacy), tampered, key,
       "The signature verification failed"},
      {"other key", other_->sign(installer), installer, key,
       "The signature was created with a different key than the one provided"},
      {"trusted comment changed", base64(joined(changed_comment)), installer, key,
       "The signature verification failed"},
      {"truncated signature file", base64(good_ed.substr(0, good_ed.size() / 2)), installer, key,
       "Invalid encoding in minisign data"},
      {"truncated Base64", base64(good_ed).substr(0, 101), installer, key,
       "The signature could not be decoded"},
      {"not Base64", "this is *not* base64!", installer, key, "The signature could not be decoded"},
      {"Base64 of binary", base64(std::string("\xff\xfe\x00\x80", 4)), installer, key,
       "The signature could not be decoded"},
      {"empty signature", "", installer, key, "Invalid encoding in minisign data"},
      {"ten megabytes", std::string(10u << 20, 'A'), installer, key,
       "Invalid encoding in minisign data"},
      {"unknown algorithm", base64(joined(bad_alg)), installer, key,
       "This signature algorithm is not supported by this implementation"},
      {"the bare signature file, not Base64", good_ed, installer, key,
       "The signature could not be decoded"},
      {"no public key", base64(good_ed), installer, "", "Invalid encoding in minisign data"},
      {"public key not Base64", base64(good_ed), installer, "???",
       "Invalid encoding in minisign data"},
  };
  for (const Case& c : cases) {
    auto r = verify_minisign(c.pubkey, c.signature, bytes_of(c.data));
    if (!*c.error) {
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error();
      continue;
    }
    EXPECT_FALSE(r.ok()) << c.name;
    if (r.ok()) continue;
    EXPECT_TRUE(r.error().starts_with(c.error)) << c.name << ": " << r.error();
  }
}

// The tool names the key ID in hex without leading zeros, so about one key in 4096 has a
// shorter comment line and a 148-character value instead of the usual 152; only the record line
// is read, so both forms are the same key.
TEST_F(Minisign, PublicKeyValueWithEitherCommentLength) {
  const auto key_lines = lines(release_->pubkey_file);
  // Guards the index below. The record is 2 + 8 + 32 = 42 bytes, which makes 56 Base64 characters.
  ASSERT_EQ(key_lines.size(), 2u);
  const std::string record = key_lines[1];
  ASSERT_EQ(record.size(), 56u);

  const std::string installer = "MZ signed once";
  const std::string signature = release_->sign(installer);
  struct Case {
    const char* name;
    std::string key_id_hex;
    std::size_t value_size;
  };
  const Case cases[] = {
      {"sixteen hex digits", "0123456789ABCDEF", 152},
      {"three leading zeros left out", "3456789ABCDEF", 148},
  };
  for (const Case& c : cases) {
    // The comment text before the digits has 39 characters, so 16 digits give 39 + 16 + 1 + 56 + 1
    // = 113 bytes and 152 Base64 characters; 13 digits give 110 bytes and 148. The digits are made
    // up and do not match the real key, which must not matter.
    const std::string value =
        base64("untrusted comment: minisign public key " + c.key_id_hex + "\n" + record + "\n");
    EXPECT_EQ(value.size(), c.value_size) << c.name;
    auto r = verify_minisign(value, signature, bytes_of(installer));
    EXPECT_TRUE(r.ok()) << c.name << ": " << r.error();
  }
}

}  // namespace
}  // namespace lumora::updater
