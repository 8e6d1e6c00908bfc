// A whole ZIP archive as the update endpoint might serve it, read by libzip and extracted.
// Every input gets a fresh folder, removed afterwards: what it wrote must stay inside.
#include <cstdlib>
#include <filesystem>
#include <span>

#include "fuzz/fuzz_input.hpp"
#include "shell/platform/temp_dir.hpp"
#include "shell/updater/zip_extract.hpp"

namespace {

const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = [] {
    auto made = lumora::platform::make_private_temp_dir("zip-archive-fuzz-");
    if (!made) std::abort();
    return *made;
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
