// A request path of the app-local origin looked up in a table shaped like the page's, and the
// content type guessed from a path and the first bytes of a file.
#include "fuzz/fuzz_input.hpp"
#include "shell/assets/serve.hpp"

namespace {
using lumora::assets::EmbeddedFile;
constexpr EmbeddedFile kFiles[] = {
    {"/assets/index-a1.css", 0, ""}, {"/assets/index-b2.js", 0, ""}, {"/docs/index.html", 0, ""},
    {"/index.html", 0, ""},          {"/logo.svg", 0, ""},           {"/about.html", 0, ""},
};
constexpr lumora::assets::FileTable kTable{kFiles, sizeof kFiles / sizeof kFiles[0]};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in = lumora::fuzz::text(data, size);
  (void)lumora::assets::percent_decode(in);
  (void)lumora::assets::resolve(kTable, in);
  (void)lumora::assets::content_type(in, in);
  (void)lumora::assets::brotli_decode(in);
  return 0;
}
