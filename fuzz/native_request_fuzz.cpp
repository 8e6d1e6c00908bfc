// A startRequest call: the bridge message, then its NativeRequest record checked and prepared.
#include "fuzz/fuzz_input.hpp"
#include "shell/bridge/call.hpp"
#include "shell/fetch/native_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto call = lumora::bridge::parse_call(lumora::fuzz::text(data, size));
  if (!call) return 0;
  (void)lumora::fetch::prepare_request(call->args, "lumora://app", "kick.example");
  return 0;
}
