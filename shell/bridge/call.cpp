#include "shell/bridge/call.hpp"

#include <cstdint>

#include "shell/core/json_nesting.hpp"

namespace lumora::bridge {

Result<Call> parse_call(std::string_view body) {
  if (body.size() > kMaxCallBytes) return fail("malformed bridge message: too large");
  if (!json_nesting_within(body, kMaxCallDepth))
    return fail("malformed bridge message: nested too deeply");
  Json doc = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return fail("malformed bridge message: not JSON");
  if (!doc.is_object()) return fail("malformed bridge message: not an object");
  auto cmd = doc.find("cmd");
  if (cmd == doc.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    return fail("malformed bridge message: no operation name");
  }
  Call call{cmd->get<std::string>(), Json::object()};
  if (auto args = doc.find("args"); args != doc.end() && !args->is_null()) {
    if (!args->is_object()) return fail("malformed bridge message: arguments are not a record");
    call.args = std::move(*args);
  }
  return call;
}

std::optional<std::uint32_t> channel_id(const Json& ref) {
  if (!ref.is_object() || ref.size() != 1) return std::nullopt;
  auto id = ref.find("__channel");
  if (id == ref.end() || !id->is_number_unsigned()) return std::nullopt;
  auto v = id->get<std::uint64_t>();
  if (v > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::string to_json_text(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string bytes_json_text(const Bytes& bytes) {
  // A plain table encoder: libsodium's is constant-time and several times slower, which
  // matters for response bodies and buys nothing for them.
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  constexpr std::string_view kHead = R"({"__bytes":")", kTail = R"("})";
  const std::size_t n = bytes.size();
  std::string out(kHead.size() + (n + 2) / 3 * 4 + kTail.size(), '=');
  kHead.copy(out.data(), kHead.size());
  char* o = out.data() + kHead.size();
  const std::uint8_t* in = bytes.data();
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3, o += 4) {
    const std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  if (i < n) {  // one or two bytes left; the padding is already in place
    const std::uint32_t v = (in[i] << 16) | (i + 1 < n ? in[i + 1] << 8 : 0);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    if (i + 1 < n) o[2] = kAlphabet[(v >> 6) & 63];
    o += 4;
  }
  kTail.copy(o, kTail.size());
  return out;
}

}  // namespace lumora::bridge
