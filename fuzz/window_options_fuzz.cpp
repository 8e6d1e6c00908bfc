// An openWebviewWindow call: the bridge message, then its window options.
#include "fuzz/fuzz_input.hpp"
#include "shell/bridge/call.hpp"
#include "shell/page_windows/window_options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto call = lumora::bridge::parse_call(lumora::fuzz::text(data, size));
  if (!call) return 0;
  auto options = call->args.find("options");
  if (options != call->args.end()) (void)lumora::page_windows::parse_window_options(*options);
  return 0;
}
