// A whole ZIP archive as the update endpoint might serve it, read by libzip and extracted.
// Every input gets a fresh folder, removed afterwards: what it wrote must stay inside.
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "shell/updater/zip_extract.hpp"

namespace {

const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = [] {
    std::string name =
        (std::filesystem::temp_directory_path() / "zip-archive-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) std::abort();
    return std::filesystem::path(name);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto dir = scratch() / "out";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  auto written = lumora::updater::extract_zip(std::span(data, size), dir, 1 << 20);
  if (written) {
    // Each file named as written lies under the folder.
    for (const auto& file : *written) {
      const auto rel = file.lexically_relative(dir);
      if (rel.empty() || *rel.begin() == "..") std::abort();
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
