#pragma once
// Response header blocks as libcurl hands them over, one line at a time: a status line, header
// lines (obsolete folded continuations included) and the blank line that ends the block. One
// exchange may bring several blocks: interim 1xx answers, each redirect, then the final head.
// Pure: no I/O, no libcurl.
#include <optional>
#include <string>
#include <string_view>

#include "shell/fetch/header_rules.hpp"

namespace lumora::fetch {

class HeaderBlock {
 public:
  // Takes one line with its line ending; true when it was the blank line ending the block.
  // The next status line starts a new block.
  bool feed(std::string_view line);

  int status() const { return status_; }
  // In the order received, one pair per header line, names in lower case, values trimmed.
  const HeaderList& headers() const { return headers_; }
  bool has_set_cookie() const { return set_cookie_; }
  // The redirect target as libcurl picks it: the first Location header that is not empty.
  std::optional<std::string> location() const;

 private:
  int status_ = 0;
  HeaderList headers_;
  bool set_cookie_ = false;
};

// libcurl follows every 3xx answer that names a Location.
inline bool is_redirect(int status) { return status >= 300 && status < 400; }

// Header values must reach the page as text.
bool valid_utf8(std::string_view s);

}  // namespace lumora::fetch
