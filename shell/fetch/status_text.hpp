#pragma once
#include <string_view>

namespace lumora::fetch {

// The standard reason phrase of an HTTP status code; "" when it has none.
std::string_view status_text(int status);

}  // namespace lumora::fetch
