#pragma once
// Test fixtures: scratch folders, files, and real minisign keys and signatures made with the
// minisign tool at test time.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::updater::testing {

std::filesystem::path scratch_dir();
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view content);
std::string base64(std::string_view bytes);
std::vector<std::uint8_t> bytes_of(std::string_view s);

// A minisign key pair in its own folder.
struct Signer {
  explicit Signer(const std::filesystem::path& dir);
  // The public-key file's text, and its Base64 as the build setting carries it.
  std::string pubkey_file;
  std::string pubkey_b64;
  // Base64 of the signature file, as the manifest carries it. `legacy`: "Ed" instead of "ED".
  std::string sign(std::string_view data, bool legacy = false,
                   const std::string& trusted_comment = "release") const;
  // The signature file's text itself.
  std::string sign_text(std::string_view data, bool legacy = false,
                        const std::string& trusted_comment = "release") const;

 private:
  std::filesystem::path dir_;
};

}  // namespace lumora::updater::testing
