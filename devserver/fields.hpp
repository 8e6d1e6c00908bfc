#pragma once
// Reading fields of a request body with their types and limits checked.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace lumora::devserver {

// Number of Unicode code points in valid UTF-8 text.
size_t utf8_length(std::string_view text);

// A request body that must be a JSON object; an empty body counts as {}.
Result<nlohmann::json> json_object_body(std::string_view body);

Result<std::string> string_field(const nlohmann::json& obj, const char* key, size_t min_chars,
                                 size_t max_chars);
Result<std::int64_t> integer_field(const nlohmann::json& obj, const char* key, std::int64_t min,
                                   std::int64_t max);
Result<bool> bool_field(const nlohmann::json& obj, const char* key);

// A plausible e-mail address, lower-cased; refused when it has spaces, no '@' or is too long.
Result<std::string> normalize_email(std::string_view email);
// Kick channel names: 3 to 25 of a-z, 0-9, '_' and '-' (lower-cased first).
Result<std::string> normalize_slug(std::string_view name);

}  // namespace lumora::devserver
