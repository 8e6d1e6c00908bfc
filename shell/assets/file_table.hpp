#pragma once
// Files compiled into the executable by tools/embed.cpp: a table sorted by path ("/index.html"),
// each entry holding the file's Brotli-compressed bytes.
#include <cstddef>
#include <string_view>

namespace lumora::assets {

struct EmbeddedFile {
  std::string_view path;
  std::size_t size;
  const char* data;
  std::string_view bytes() const { return {data, size}; }
};

struct FileTable {
  const EmbeddedFile* files;
  std::size_t count;
};

// The page build output (generated from ${LUMORA_PAGE_DIR}).
extern const FileTable page_files;

}  // namespace lumora::assets
