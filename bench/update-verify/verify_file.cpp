// Reads an installer into memory, as a download leaves it, and verifies its minisign signature
// the way the update client does; prints the verification's time in ms and the process's peak
// resident memory in KiB.
//   bench_update_verify <file> <signature file> <public-key file>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sodium.h>

#include "shell/updater/minisign.hpp"

namespace {
std::string read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
std::string base64(const std::string& s) {
  std::string out(sodium_base64_encoded_len(s.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(s.data()),
                    s.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <file> <signature file> <public-key file>\n", argv[0]);
    return 2;
  }
  if (sodium_init() < 0) return 1;
  std::vector<std::uint8_t> data;
  {
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    data.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  const std::string signature = base64(read(argv[2]));
  const std::string pubkey = base64(read(argv[3]));
  auto start = std::chrono::steady_clock::now();
  auto ok = lumora::updater::verify_minisign(pubkey, signature, data);
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
  if (!ok) {
    std::fprintf(stderr, "%s\n", ok.error().c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.1f %ld\n", ms.count(), usage.ru_maxrss);
  return 0;
}
