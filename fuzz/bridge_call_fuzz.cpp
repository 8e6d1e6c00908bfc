// A bridge message as a page sends it: parsed, its channel references read, and the argument
// record written back as text (what an echoing answer does).
#include "fuzz/fuzz_input.hpp"
#include "shell/bridge/call.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::bridge;
  auto call = parse_call(lumora::fuzz::text(data, size));
  if (!call) return 0;
  for (const auto& [key, value] : call->args.items()) (void)channel_id(value);
  (void)to_json_text(call->args);
  return 0;
}
