/*
 * Checks path resolution, content types and decompression against small in-memory tables. Table
 * compresses literal contents into the FileTable shape that resolve and serve take; one shared
 * fixture feeds the path and serving cases, while the failure cases build tables of their own. The
 * case arrays print the request or path on a mismatch, so a new rule usually needs just a new row.
 */
#include "shell/assets/serve.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace lumora::assets {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// A small table built the way the embedder builds it: sorted paths, Brotli bytes.
class Table {
 public:
  explicit Table(Files files) {
    std::sort(files.begin(), files.end());
    for (auto& [path, content] : files) {
      paths_.push_back(path);
      std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
      // size goes in as the buffer's capacity and comes back as the number of bytes written. The
      // resize below cuts off the unused zeros, so the entry's size is that of the stream alone.
      size_t size = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const uint8_t*>(content.data()), &size,
                            reinterpret_cast<uint8_t*>(out.data()));
      out.resize(size);
      packed_.push_back(out);
    }
    for (size_t i = 0; i < paths_.size(); ++i) {
      entries_.push_back({paths_[i], packed_[i].size(), packed_[i].data()});
    }
  }
  // The result points into entries_, so the Table must outlive it. A temporary Table works within
  // one full expression, as in the empty-table check below.
  FileTable table() const { return {entries_.data(), entries_.size()}; }

 private:
  // entries_ carries addresses taken from packed_, so a copied Table would still refer to the
  // bytes of the one it was copied from.
  std::deque<std::string> paths_, packed_;
  std::vector<EmbeddedFile> entries_;
};

const Table& fixture() {
  static const Table t(Files{
      {"/index.html", "<!doctype html><p>home"},
      {"/about.html", "<p>about"},
      {"/docs/index.html", "<p>docs"},
      {"/docs.txt", "docs as text"},
      {"/assets/app-1a2b.js", "export {}"},
      {"/assets/style.css", "body{}"},
      {"/a b/c%.txt", "spaced"},
      {"/logo.png", "\x89PNG\r\n\x1a\nxx"},
      {"/badge", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
  });
  return t;
}

TEST(Serve, ResolvesByTheServingRules) {
  struct Case {
    const char* request;
    const char* served;
  };
  // "/assets//" loses one slash and becomes "/assets/"; neither that nor its ".html" and
  // "/index.html" variants is a key, so the index answers.
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
      {"/assets/app-1a2b.js/", "/assets/app-1a2b.js"},  // one trailing slash removed
      {"/about", "/about.html"},                        // ".html" variant
      {"/docs", "/docs/index.html"},                    // "/index.html" variant before index.html
      {"/docs/", "/docs/index.html"},
      {"/a%20b/c%25.txt", "/a b/c%.txt"},  // percent-decoding
      {"/%61bout", "/about.html"},
      {"/missing.js", "/index.html"},  // nothing matches: index.html last
      {"/assets//", "/index.html"},    // only one trailing slash goes
      {"/bad%zzescape", "/index.html"},
      {"/bad%2", "/index.html"},
      {"/../index.html", "/index.html"},
  };
  for (const Case& c : cases) {
    const EmbeddedFile* f = resolve(fixture().table(), c.request);
    // An ASSERT, because the next line dereferences f.
    ASSERT_NE(f, nullptr) << c.request;
    EXPECT_EQ(f->path, c.served) << c.request;
  }
}

// Without "/index.html" there is no last resort: an exact path still resolves, while an unknown
// one gives null from resolve and a failed Result from serve.
TEST(Serve, FailsOnlyWhenTheTableHasNoIndex) {
  Table no_index(Files{{"/app.js", "x"}});
  EXPECT_EQ(resolve(no_index.table(), "/app.js")->path, "/app.js");
  EXPECT_EQ(resolve(no_index.table(), "/other"), nullptr);
  EXPECT_FALSE(serve(no_index.table(), "/other").ok());
  EXPECT_EQ(resolve(Table(Files{}).table(), "/"), nullptr);
}

TEST(Serve, AnswersDecompressedContentWithItsType) {
  struct Case {
    const char* request;
    const char* body;
    const char* type;
  };
  const Case cases[] = {
      {"/", "<!doctype html><p>home", "text/html; charset=utf-8"},
      {"/assets/app-1a2b.js", "export {}", "text/javascript; charset=utf-8"},
      {"/assets/style.css", "body{}", "text/css; charset=utf-8"},
      {"/docs.txt", "docs as text", "text/plain; charset=utf-8"},
      {"/logo.png", "\x89PNG\r\n\x1a\nxx", "image/png"},
      {"/badge", "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml"},  // by content
  };
  for (const Case& c : cases) {
    auto served = serve(fixture().table(), c.request);
    ASSERT_TRUE(served.ok()) << c.request;
    EXPECT_EQ(served->body, c.body) << c.request;
    EXPECT_EQ(served->content_type, c.type) << c.request;
  }
}

TEST(Serve, ContentTypeByExtensionThenContent) {
  struct Case {
    const char* path;
    std::string_view content;
    const char* type;
  };
  // "/x.JSON" shows that the extension's case does not matter. In "/dir.v2/file" the dot belongs
  // to the directory, so the type comes from the bytes, past leading blanks and with DOCTYPE in
  // capitals.
  const Case cases[] = {
      {"/x.JSON", "{}", "application/json"},
      {"/x.mjs", "", "text/javascript; charset=utf-8"},
      {"/x.svg", "", "image/svg+xml"},
      {"/x.ico", "", "image/x-icon"},
      {"/x.woff2", "", "font/woff2"},
      {"/x.wasm", "", "application/wasm"},
      {"/x.map", "", "application/json"},
      {"/dir.v2/file", "  <!DOCTYPE html>", "text/html; charset=utf-8"},
      {"/file", "\xff\xd8\xff\xe0", "image/jpeg"},
      {"/file", "plain bytes", "application/octet-stream"},
      {"/x.unknown", "", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type(c.path, c.content), c.type) << c.path;
}

TEST(Serve, CorruptCompressedFileIsAFailure) {
  EXPECT_FALSE(brotli_decode("not brotli at all").has_value());
  // The path does resolve, so the failure expected from serve comes from decompression, not from
  // the lookup.
  static const EmbeddedFile broken[] = {{"/index.html", 4, "\xff\xff\xff\xff"}};
  EXPECT_FALSE(serve(FileTable{broken, 1}, "/").ok());
}

}  // namespace
}  // namespace lumora::assets
