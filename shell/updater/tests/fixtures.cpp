/*
 * Runs the real minisign command-line tool for the updater tests and supplies small file and
 * Base64 helpers. A Signer generates its key pair on construction, keeps the public key in memory,
 * and later signs by writing the data to a file in its folder, running the tool and reading the
 * signature file back. The folder must therefore outlive each signing call. Any failure of the
 * tool surfaces as an exception.
 */
#include "fixtures.hpp"

#include <stdlib.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sodium.h>

namespace lumora::updater::testing {

namespace {

// Single quotes keep the shell from interpreting anything; an embedded quote closes the string,
// adds an escaped quote and reopens it, so a'b becomes 'a'\''b'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void run(const std::string& command) {
  // Input comes from /dev/null so that a prompting tool sees end of file instead of hanging the
  // test run.
  int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("failed: " + command);
}

}  // namespace

std::filesystem::path scratch_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumora-updater-test-XXXXXX");
  // mkdtemp replaces the X characters in place, so it needs the writable buffer. The caller
  // removes the folder.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& file, std::string_view content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string base64(std::string_view bytes) {
  // The encoded length counts a terminating NUL, which the encoder also writes: 3 bytes need 5
  // characters here, cut to 4 below.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

Signer::Signer(const std::filesystem::path& dir) : dir_(dir) {
  std::filesystem::create_directories(dir_);
  run(std::string(LUMORA_MINISIGN) + " -G -W -f -p " + quoted(dir_ / "key.pub") + " -s " +
      quoted(dir_ / "key.sec"));
  pubkey_file = read_file(dir_ / "key.pub");
  pubkey_b64 = base64(pubkey_file);
}

std::string Signer::sign_text(std::string_view data, bool legacy,
                              const std::string& trusted_comment) const {
  // Shared by all Signers in the process, so no two signing calls reuse a file name.
  static std::atomic<int> counter{0};
  auto file = dir_ / ("data-" + std::to_string(counter++));
  write_file(file, data);
  run(std::string(LUMORA_MINISIGN) + " -S " + (legacy ? "-l " : "") + "-s " +
      quoted(dir_ / "key.sec") + " -m " + quoted(file) + " -x " + quoted(file.string() + ".sig") +
      " -t " + quoted(trusted_comment));
  return read_file(file.string() + ".sig");
}

std::string Signer::sign(std::string_view data, bool legacy,
                         const std::string& trusted_comment) const {
  return base64(sign_text(data, legacy, trusted_comment));
}

}  // namespace lumora::updater::testing
