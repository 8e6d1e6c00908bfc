#pragma once
// WindowOptions from the page: label rules and the window properties, checked and defaulted.
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/core/result.hpp"
#include "shell/host/host.hpp"

namespace lumora::page_windows {

inline constexpr std::string_view kLabelRule =
    "window labels may only contain letters, digits and the characters -, /, : and _";

bool valid_label(std::string_view label);

Result<host::WindowOptions> parse_window_options(const nlohmann::json& options);

}  // namespace lumora::page_windows
