#pragma once
// One call as the bridge script sends it: {"cmd": "<operation>", "args": {...}}.
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge/bridge.hpp"
#include "shell/core/result.hpp"

namespace lumora::bridge {

struct Call {
  std::string cmd;
  Json args;  // always an object
};

// Limits on one call's text: the largest argument a page sends is a request body as a list
// of byte values; nesting deeper than a few levels has no use and would only cost stack.
inline constexpr std::size_t kMaxCallBytes = 16u << 20;
inline constexpr int kMaxCallDepth = 32;

Result<Call> parse_call(std::string_view body);

// The channel id named by a {"__channel": id} value; nullopt when ref is not one.
std::optional<std::uint32_t> channel_id(const Json& ref);

// JSON text for the page; invalid UTF-8 in strings is replaced rather than failing.
std::string to_json_text(const Json& v);

// {"__bytes":"<base64>"}, the text of a byte answer. Written directly rather than through the
// JSON library: the Base64 alphabet needs no escaping, and bodies run to megabytes.
std::string bytes_json_text(const Bytes& bytes);

}  // namespace lumora::bridge
