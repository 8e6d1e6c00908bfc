/*
 * Answers a request path from the compiled-in file table. The path is percent-decoded and matched
 * against the table, with the index page as the fallback; the entry found is then decompressed and
 * given a content type. Lookup is a binary search, so the table must be sorted by path in byte
 * order.
 */
#include "shell/assets/serve.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "shell/core/ascii.hpp"

namespace lumora::assets {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const EmbeddedFile* find(const FileTable& table, std::string_view key) {
  const EmbeddedFile* end = table.files + table.count;
  const EmbeddedFile* it = std::lower_bound(
      table.files, end, key, [](const EmbeddedFile& f, std::string_view k) { return f.path < k; });
  return it != end && it->path == key ? it : nullptr;
}

// A dot before the last slash belongs to a folder name: "/v1.2/readme" has no extension,
// "/a/B.CSS" gives "css".
std::string lower_extension(std::string_view path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return ascii_lower(path.substr(dot + 1));
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must be present: "%41" passes with i = 0 and size 3, while "%4" fails the whole
    // string.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Null is returned only when the table has no "/index.html", since unknown and undecodable paths
// both end there.
const EmbeddedFile* resolve(const FileTable& table, std::string_view request_path) {
  std::string_view raw = request_path;
  // One trailing slash goes before decoding, so "/docs/" is looked up like "/docs", and "/"
  // becomes empty and then "index.html".
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::optional<std::string> decoded = percent_decode(raw);
  std::string path;
  if (decoded) {
    path = *decoded;
    if (path.empty())
      path = "index.html";
    else if (path.front() == '/')
      path.erase(0, 1);
    // The order decides ties: for "docs", an exact "/docs" wins over "/docs.html", and that over
    // "/docs/index.html".
    const std::array<std::string, 3> candidates{path, path + ".html", path + "/index.html"};
    for (const std::string& c : candidates) {
      if (const EmbeddedFile* f = find(table, "/" + c)) return f;
    }
  }
  return find(table, "/index.html");
}

std::string content_type(std::string_view path, std::string_view content) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> by_extension{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"wasm", "application/wasm"},
  }};
  std::string ext = lower_extension(path);
  for (auto& [e, type] : by_extension) {
    if (e == ext) return std::string(type);
  }
  // No known extension: look at the content.
  if (content.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "image/png";
  if (content.substr(0, 3) == "\xff\xd8\xff") return "image/jpeg";
  if (content.substr(0, 4) == "GIF8") return "image/gif";
  if (content.substr(0, 4) == "wOF2") return "font/woff2";
  // Markup may follow blank space, so that is skipped before the tag checks; the binary signatures
  // above must sit at the very first byte.
  size_t start = content.find_first_not_of(" \t\r\n");
  std::string_view text = start == std::string_view::npos ? "" : content.substr(start);
  if (istarts_with(text, "<!doctype html") || istarts_with(text, "<html")) {
    return "text/html; charset=utf-8";
  }
  if (istarts_with(text, "<svg") || istarts_with(text, "<?xml")) return "image/svg+xml";
  return "application/octet-stream";
}

// The type comes from the path of the entry found, not the requested one, so "/docs" answered by
// "/docs/index.html" is still sent as HTML.
Result<Served> serve(const FileTable& table, std::string_view request_path) {
  const EmbeddedFile* f = resolve(table, request_path);
  if (!f) return fail("no compiled-in file for " + std::string(request_path));
  std::optional<std::string> body = brotli_decode(f->bytes());
  if (!body) return fail("compiled-in file " + std::string(f->path) + " is corrupt");
  // Worked out before the body is moved into the result, because the check may need to read its
  // bytes.
  std::string type = content_type(f->path, *body);
  return Served{std::string(f->path), std::move(type), std::move(*body)};
}

}  // namespace lumora::assets
