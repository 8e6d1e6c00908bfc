/*
 * Turns the page's JSON into host window options. Parsing starts from the host's defaults,
 * overwrites what the page gave and stops at the first bad field, whose key goes into the message.
 * Unknown keys are ignored.
 */
#include "shell/page_windows/window_options.hpp"

#include <algorithm>
#include <cctype>

#include "shell/core/ascii.hpp"

namespace lumora::page_windows {

namespace {

using Json = nlohmann::json;

Failure bad(std::string_view field) { return fail("invalid window option: " + std::string(field)); }

// Auxiliary windows load https pages only: plain http could be read or changed on the way.
bool is_absolute_https(std::string_view url) {
  auto colon = url.find("://");
  return colon != std::string_view::npos && iequals(url.substr(0, colon), "https");
}

// A path names a compiled-in page; anything with a scheme is not one.
bool is_page_path(std::string_view url) {
  auto colon = url.find(':');
  auto slash = url.find_first_of("/?#");
  // A colon counts as a scheme's unless a slash, ? or # comes before it. In "a/b:c" the slash at 1
  // precedes the colon at 3, so it is a path; "javascript:alert(1)" has a colon and no slash, so
  // it is not.
  return colon == std::string_view::npos || (slash != std::string_view::npos && slash < colon);
}

}  // namespace

bool valid_label(std::string_view label) {
  // The cast matters: bytes of non-ASCII text can be negative as char, and isalnum is undefined
  // for those.
  return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' ||
           c == '_';
  });
}

Result<host::WindowOptions> parse_window_options(const Json& o) {
  if (!o.is_object()) return bad("options");
  host::WindowOptions w;  // 800x600, resizable, decorated, visible, focused, not centred
  w.title_follows_document = false;
  auto label = o.find("label");
  if (label == o.end() || !label->is_string()) return bad("label");
  w.label = label->get<std::string>();
  if (!valid_label(w.label)) return fail(std::string(kLabelRule));

  // Absent and null both count as not given and leave out at its default; false means a value of
  // the wrong type.
  auto text = [&](const char* key, std::string& out) -> bool {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  // Takes true booleans alone: 1 is refused, not read as true.
  auto flag = [&](const char* key, bool& out) -> bool {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return true;
    if (!it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
  };
  // The range is checked before the cast, so the value fits an int. Fractions are cut off: 520.9
  // gives 520, while 0.5 is below 1 and refused.
  auto size = [&](const char* key, auto& out) -> bool {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return true;
    if (!it->is_number() || it->get<double>() < 1 || it->get<double>() > 100000) return false;
    out = static_cast<int>(it->get<double>());
    return true;
  };
  if (!text("url", w.url)) return bad("url");
  // Set before the check, so an empty url and a missing one both lead to the default page.
  if (w.url.empty()) w.url = "index.html";
  if (!is_absolute_https(w.url) && !is_page_path(w.url)) return bad("url");
  if (!text("title", w.title)) return bad("title");
  // Pointers into w let one loop check and fill the fields; the key doubles as the name in the
  // error.
  for (auto [key, out] : {std::pair{"width", &w.width}, std::pair{"height", &w.height}}) {
    if (!size(key, *out)) return bad(key);
  }
  for (auto [key, out] :
       {std::pair{"minWidth", &w.min_width}, std::pair{"minHeight", &w.min_height},
        std::pair{"maxWidth", &w.max_width}, std::pair{"maxHeight", &w.max_height}}) {
    if (!size(key, *out)) return bad(key);
  }
  for (auto [key, out] :
       {std::pair{"resizable", &w.resizable}, std::pair{"decorations", &w.decorations},
        std::pair{"visible", &w.visible}, std::pair{"focus", &w.focus},
        std::pair{"center", &w.center}, std::pair{"maximized", &w.maximized},
        std::pair{"fullscreen", &w.fullscreen}}) {
    if (!flag(key, *out)) return bad(key);
  }
  return w;
}

}  // namespace lumora::page_windows
