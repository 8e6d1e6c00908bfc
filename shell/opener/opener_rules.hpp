#pragma once
// The opener allow-list: "mailto:*", "tel:*", "http://*", "https://*".
#include <string_view>

namespace lumora::opener {

bool opener_allowed(std::string_view url);

}  // namespace lumora::opener
