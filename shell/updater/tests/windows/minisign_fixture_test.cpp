// minisign verification where the minisign tool can't run (the Windows build under wine):
// signatures the tool made once over installer.bin, with the release key and another key.
// Only public keys are kept here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/updater/minisign.hpp"

namespace lumora::updater {
namespace {

// Binary mode matters on Windows, where text mode would change line endings and so the signed
// bytes. A file that can't be opened reads as empty text.
std::string read(const std::string& name) {
  std::ifstream in(std::filesystem::path(LUMORA_MINISIGN_FIXTURES) / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Plain Base64 with padding, the form verify_minisign takes for both key and signature. Three
// bytes make a 24-bit number that is read as four 6-bit indexes: "Man" becomes "TWFu".
std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap round to a huge number for input shorter
  // than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the casts, a byte above 0x7F could be a negative char, and its sign bits would spill
    // over the other two bytes.
    unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
  }
  // One or two bytes may be left. One gives two characters and "==", two give three characters and
  // "=": "M" becomes "TQ==" and "Ma" becomes "TWE=".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(MinisignFixtures, VerifiesTheToolsSignaturesAndRefusesTamperedOnes) {
  const std::string release = base64(read("release.pub"));
  const std::string other = base64(read("other.pub"));
  const std::string data = read("installer.bin");
  // Stops early if the fixture is missing or its size has changed, since the failures below would
  // then say nothing about the verification.
  ASSERT_EQ(data.size(), 4096u);
  const std::string hashed = base64(read("installer.bin.minisig"));
  const std::string legacy = base64(read("installer.bin.legacy.minisig"));

  EXPECT_TRUE(verify_minisign(release, hashed, bytes(data)).ok());
  EXPECT_TRUE(verify_minisign(release, legacy, bytes(data)).ok());

  std::string flipped = data;
  // A single flipped bit in byte 100 has to be enough for a refusal.
  flipped[100] = static_cast<char>(flipped[100] ^ 1);
  auto bad = verify_minisign(release, hashed, bytes(flipped));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), kVerificationFailed);

  // A key that doesn't belong to the signature has its own message, distinct from a signature that
  // fails under the right key.
  auto wrong_key = verify_minisign(other, hashed, bytes(data));
  ASSERT_FALSE(wrong_key.ok());
  EXPECT_EQ(wrong_key.error(), kDifferentKey);
  EXPECT_FALSE(
      verify_minisign(release, base64(read("installer.bin.other.minisig")), bytes(data)).ok());

  std::string comment = read("installer.bin.minisig");
  // 24 is the length of the text searched for, and the new text is just as long, so nothing else
  // in the file moves. If the fixture lacked that comment, find would return npos and replace
  // would throw.
  comment.replace(comment.find("trusted comment: release"), 24, "trusted comment: relaxed");
  auto forged = verify_minisign(release, base64(comment), bytes(data));
  ASSERT_FALSE(forged.ok());
  // The installer and its own signature are untouched here, so the refusal comes from the
  // signature that covers the trusted comment.
  EXPECT_EQ(forged.error(), kVerificationFailed);
}

}  // namespace
}  // namespace lumora::updater
