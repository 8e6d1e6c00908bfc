#pragma once
// The permission set: only the top frame of the window labelled "main", showing a page of the
// app-local origin, may make native calls. Checked on every call.
#include <string>
#include <string_view>

#include "shell/core/result.hpp"

namespace lumora::bridge {

inline constexpr std::string_view kMainWindow = "main";

struct Caller {
  std::string label;  // the sender's window
  std::string uri;    // the sender's top document, read when the call arrived
  bool top_frame = false;
};

// The origin ("scheme://host[:port]") of an absolute URI, lower-cased; empty when it has none.
std::string origin_of(std::string_view uri);

Result<void> check_permission(const Caller& caller);

}  // namespace lumora::bridge
