// The update manifest from the club server: its body read as JSON (nesting limited), this
// machine's entry chosen, versions and dates compared.
#include "fuzz/fuzz_input.hpp"
#include "shell/updater/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::updater;
  auto parsed = parse_manifest_json(lumora::fuzz::text(data, size));
  if (!parsed) return 0;
  const nlohmann::json& json = *parsed;
  static const Version running = *parse_version("0.1.5");
  (void)decide_update(json, running, Target{"windows", "x86_64", std::string("nsis")});
  (void)decide_update(json, running, Target{"linux", "x86_64", std::nullopt});
  if (json.is_object()) {
    for (const char* key : {"version", "pub_date"}) {
      auto it = json.find(key);
      if (it != json.end() && it->is_string()) {
        (void)parse_version(it->get_ref<const std::string&>());
        (void)parse_rfc3339(it->get_ref<const std::string&>());
      }
    }
  }
  return 0;
}
