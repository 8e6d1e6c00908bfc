#pragma once
// Request-header rules of the native fetch: validation, the silently dropped headers, and the
// headers the shell adds itself. Pure functions.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/result.hpp"

namespace lumora::fetch {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kUserAgent = "lumora-fetch/" LUMORA_FETCH_VERSION;

bool valid_method(std::string_view method);
bool valid_header_name(std::string_view name);
bool valid_header_value(std::string_view value);

// Headers whose values never come from the page.
bool dropped_header(std::string_view lower_name);

// Validates every pair (failing with the first fault), lower-cases names and drops the
// forbidden ones, keeping the order of the rest.
Result<HeaderList> page_headers(const HeaderList& given);

// The headers that go out: the page's (already filtered) plus the ones the shell adds.
HeaderList outgoing_headers(HeaderList headers, std::string_view method, bool has_body,
                            std::string_view origin);

}  // namespace lumora::fetch
