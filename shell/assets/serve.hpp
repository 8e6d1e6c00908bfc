#pragma once
// Serving rules of the app-local origin: which compiled-in file answers a request path, and
// with which content type. Pure functions; the host does the I/O.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets/file_table.hpp"
#include "shell/core/result.hpp"

namespace lumora::assets {

// Decodes %XX escapes; nullopt when an escape is malformed.
std::optional<std::string> percent_decode(std::string_view s);

// The table entry that answers a request path: one trailing "/" removed, percent-decoded,
// empty -> "index.html"; then the path, path + ".html", path + "/index.html", "index.html".
const EmbeddedFile* resolve(const FileTable& table, std::string_view request_path);

// The content type for a file, from its extension, else from its first bytes.
std::string content_type(std::string_view path, std::string_view content);

std::optional<std::string> brotli_decode(std::string_view packed);

struct Served {
  std::string path;  // the table key that answered
  std::string content_type;
  std::string body;
};

// resolve + decompress + content_type.
Result<Served> serve(const FileTable& table, std::string_view request_path);

}  // namespace lumora::assets
