#include "shell/bridge/call.hpp"

#include <sodium.h>

namespace lumora::bridge {

Result<Call> parse_call(std::string_view body) {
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

std::string base64(const Bytes& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace lumora::bridge
