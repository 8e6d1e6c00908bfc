#pragma once
// The cookie date format of RFC 6265 §5.1.1, as browsers read Expires: tokens in any order,
// two-digit years 70–99 as 19xx and 00–69 as 20xx. Pure.
#include <cstdint>
#include <optional>
#include <string_view>

namespace lumora::fetch {

// Unix seconds; nullopt when the text is not a cookie date.
std::optional<std::int64_t> parse_cookie_date(std::string_view text);

}  // namespace lumora::fetch
