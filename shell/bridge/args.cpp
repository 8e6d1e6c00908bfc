#include "shell/bridge/args.hpp"

namespace lumora::bridge {

namespace {

Failure invalid(std::string_view field) { return fail("invalid argument: " + std::string(field)); }

const Json* field_of(const Json& args, std::string_view field) {
  auto it = args.find(field);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

Result<std::uint32_t> handle_arg(const Json& args, std::string_view field) {
  auto v = int_arg(args, field, 0, std::numeric_limits<std::uint32_t>::max());
  if (!v) return v.failure();
  return static_cast<std::uint32_t>(*v);
}

Result<std::string> string_arg(const Json& args, std::string_view field) {
  const Json* v = field_of(args, field);
  if (!v || !v->is_string()) return invalid(field);
  return v->get<std::string>();
}

Result<std::int64_t> int_arg(const Json& args, std::string_view field, std::int64_t min,
                             std::int64_t max) {
  const Json* v = field_of(args, field);
  // The JSON reader keeps non-negative integers unsigned; both kinds count, floats do not.
  if (!v || !v->is_number_integer()) return invalid(field);
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return invalid(field);
    }
  }
  const auto n = v->get<std::int64_t>();
  if (n < min || n > max) return invalid(field);
  return n;
}

Failure unknown_handle(std::string_view kind, std::uint32_t rid) {
  return fail("unknown " + std::string(kind) + " handle: " + std::to_string(rid));
}

Result<std::shared_ptr<Channel>> channel_arg(const Json& args, CallContext& ctx,
                                             std::string_view field) {
  const Json* v = field_of(args, field);
  std::shared_ptr<Channel> channel = v && ctx.channel ? ctx.channel(*v) : nullptr;
  if (!channel) return invalid(field);
  return channel;
}

}  // namespace lumora::bridge
