#include "shell/updater/zip_extract.hpp"

#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <zip.h>

#include "shell/platform/path_text.hpp"
#include "shell/updater/zip_central_directory.hpp"
#include "shell/updater/zip_entry_rules.hpp"

namespace lumora::updater {

namespace {

struct ArchiveCloser {
  // Discarding closes the archive without trying to write changes back.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string size_text(std::uint64_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB"
                             : std::to_string(bytes >> 10) + " KiB";
}

Failure too_large(const std::string& name, std::uint64_t max_total) {
  return fail("the archive entry `" + name +
              "` was refused: it takes the archive past an installer's size (" +
              size_text(max_total) + ")");
}

// Copies the text into the result, so the error may be released afterwards.
std::string zip_message(zip_error_t* error) {
  std::string m = zip_error_strerror(error);
  return "invalid ZIP archive: " + m;
}

}  // namespace

Result<std::vector<std::filesystem::path>> extract_zip(std::span<const std::uint8_t> archive,
                                                       const std::filesystem::path& dir,
                                                       std::uint64_t max_total) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (!source) {
    std::string m = zip_message(&error);
    zip_error_fini(&error);
    return fail(m);
  }
  std::unique_ptr<zip_t, ArchiveCloser> zip(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!zip) {
    zip_source_free(source);
    std::string m = zip_message(&error);
    zip_error_fini(&error);
    return fail(m);
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count > kMaxArchiveEntries)
    return fail("the archive holds more than " + std::to_string(kMaxArchiveEntries) + " entries");
  // Every entry is judged before anything is written, by its name as the archive holds it.
  auto raw_names = central_directory_names(archive);
  if (!raw_names) return raw_names.failure();
  if (raw_names->size() != static_cast<std::size_t>(count))
    return fail("invalid ZIP archive: its central directory cannot be read");
  std::vector<EntryPath> paths;
  std::set<std::string> keys;
  std::uint64_t declared = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const std::string& name = (*raw_names)[static_cast<std::size_t>(i)];
    auto path = entry_path(name);
    if (!path) return path.failure();
    // What libzip will extract under this index must be the entry judged here.
    const char* read = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!read) return fail(zip_message(zip_get_error(zip.get())));
    if (name != read) return fail("invalid ZIP archive: its central directory cannot be read");
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip.get(), static_cast<zip_uint64_t>(i), 0, &opsys,
                                         &attributes) == 0 &&
        is_link_entry(opsys, attributes)) {
      return fail("the archive entry `" + name + "` was refused: a link");
    }
    // The sizes the directory declares; what is read is counted again below, as it may lie.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_UNCHANGED, &stat) == 0 &&
        (stat.valid & ZIP_STAT_SIZE)) {
      declared += stat.size;
      if (stat.size > max_total || declared > max_total) return too_large(name, max_total);
    }
    if (!keys.insert(entry_key(*path)).second)
      return fail("the archive entry `" + name + "` was refused: another entry has the same name");
    paths.push_back(std::move(*path));
  }

  std::vector<std::filesystem::path> written;
  std::uint64_t total = 0;
  std::vector<char> buffer(1 << 16);
  for (zip_int64_t i = 0; i < count; ++i) {
    const EntryPath& entry = paths[static_cast<std::size_t>(i)];
    std::filesystem::path target = dir / platform::text_path(entry.relative);
    std::error_code ec;
    if (entry.directory) {
      std::filesystem::create_directories(target, ec);
      if (ec) return fail("cannot create " + platform::path_text(target) + ": " + ec.message());
      continue;
    }
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec)
      return fail("cannot create " + platform::path_text(target.parent_path()) + ": " +
                  ec.message());
    std::unique_ptr<zip_file_t, FileCloser> in(
        zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0));
    if (!in) return fail(zip_message(zip_get_error(zip.get())));
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot write " + platform::path_text(target));
    for (;;) {
      zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
      if (n < 0) return fail(zip_message(zip_file_get_error(in.get())));
      if (n == 0) break;
      total += static_cast<std::uint64_t>(n);
      if (total > max_total) return too_large((*raw_names)[static_cast<std::size_t>(i)], max_total);
      out.write(buffer.data(), n);
      if (!out) return fail("cannot write " + platform::path_text(target));
    }
    out.close();
    if (!out) return fail("cannot write " + platform::path_text(target));
    written.push_back(target);
  }
  return written;
}

}  // namespace lumora::updater
