#pragma once
// The opener allow-list: "mailto:*", "tel:*", "http://*", "https://*".
#include <optional>
#include <string>
#include <string_view>

namespace lumora::opener {

// The URL to hand to the desktop's handler, or nullopt when the list does not allow it.
// Never the page's text as it came: http(s) addresses are written anew by the URL parser, and
// spaces, double quotes and the other characters a URL never holds bare are percent-encoded,
// so a handler's command line (Windows puts the URL inside "…") gets one argument.
std::optional<std::string> opener_url(std::string_view url);

}  // namespace lumora::opener
