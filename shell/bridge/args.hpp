#pragma once
// Reading an operation's argument record: one rule per kind of field, one failure text,
// "invalid argument: <field>", for every operation.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "shell/bridge/bridge.hpp"
#include "shell/core/result.hpp"

namespace lumora::bridge {

// A handle (an unsigned 32-bit integer) named `field`, "rid" unless told.
Result<std::uint32_t> handle_arg(const Json& args, std::string_view field = "rid");

Result<std::string> string_arg(const Json& args, std::string_view field);

// An integer within [min, max].
Result<std::int64_t> int_arg(const Json& args, std::string_view field,
                             std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                             std::int64_t max = std::numeric_limits<std::int64_t>::max());

// "unknown <kind> handle: <rid>"
Failure unknown_handle(std::string_view kind, std::uint32_t rid);

// The callback channel named by a {"__channel": id} value.
Result<std::shared_ptr<Channel>> channel_arg(const Json& args, CallContext& ctx,
                                             std::string_view field);

template <class T>
struct Held {
  std::uint32_t rid;
  std::shared_ptr<T> resource;
  T* operator->() const { return resource.get(); }
};

// The caller's resource of type T under the handle in `field`; `kind` names it in the failure
// ("unknown <kind> handle: 7").
template <class T>
Result<Held<T>> resource_arg(const Json& args, CallContext& ctx, std::string_view kind,
                             std::string_view field = "rid") {
  auto rid = handle_arg(args, field);
  if (!rid) return rid.failure();
  auto res = ctx.handles->get_as<T>(*rid);
  if (!res) return unknown_handle(kind, *rid);
  return Held<T>{*rid, std::move(res)};
}

}  // namespace lumora::bridge
