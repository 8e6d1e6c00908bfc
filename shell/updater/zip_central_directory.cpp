#include "shell/updater/zip_central_directory.hpp"

#include <optional>

namespace lumora::updater {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::size_t kEndSize = 22, kZip64LocatorSize = 20, kZip64EndSize = 56, kEntrySize = 46;

// Little-endian fields, read only inside the archive's bytes.
struct Bytes {
  std::span<const std::uint8_t> data;

  bool has(std::uint64_t at, std::uint64_t n) const {
    return at <= data.size() && n <= data.size() - at;
  }
  std::uint64_t le(std::uint64_t at, int width) const {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | data[at + static_cast<std::uint64_t>(i)];
    return v;
  }
  std::uint32_t u32(std::uint64_t at) const { return static_cast<std::uint32_t>(le(at, 4)); }
  std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(le(at, 2)); }
};

Failure unreadable() { return fail("invalid ZIP archive: its central directory cannot be read"); }

// The end record: the last signature whose comment runs exactly to the end of the archive.
std::optional<std::uint64_t> end_record(const Bytes& b) {
  if (b.data.size() < kEndSize) return std::nullopt;
  for (std::uint64_t at = b.data.size() - kEndSize;; --at) {
    if (b.u32(at) == kEndSignature && at + kEndSize + b.u16(at + 20) == b.data.size()) return at;
    if (at == 0 || b.data.size() - at > kEndSize + 0xffff) return std::nullopt;
  }
}

}  // namespace

Result<std::vector<std::string>> central_directory_names(std::span<const std::uint8_t> archive) {
  const Bytes b{archive};
  auto end = end_record(b);
  if (!end) return unreadable();
  std::uint64_t count = b.u16(*end + 10);
  std::uint64_t offset = b.u32(*end + 16);
  if (count == 0xffff || offset == 0xffffffff) {
    // ZIP64: the locator just before the end record names the ZIP64 end record.
    if (*end < kZip64LocatorSize) return unreadable();
    const std::uint64_t locator = *end - kZip64LocatorSize;
    if (b.u32(locator) != kZip64LocatorSignature) return unreadable();
    const std::uint64_t end64 = b.le(locator + 8, 8);
    if (!b.has(end64, kZip64EndSize) || b.u32(end64) != kZip64EndSignature) return unreadable();
    count = b.le(end64 + 32, 8);
    offset = b.le(end64 + 48, 8);
  }
  // Each entry takes at least its fixed part: a count the bytes cannot hold is a lie.
  if (count > archive.size() / kEntrySize) return unreadable();

  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  std::uint64_t at = offset;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!b.has(at, kEntrySize) || b.u32(at) != kEntrySignature) return unreadable();
    const std::uint64_t name = b.u16(at + 28), extra = b.u16(at + 30), comment = b.u16(at + 32);
    if (!b.has(at + kEntrySize, name + extra + comment)) return unreadable();
    const auto* first = archive.data() + at + kEntrySize;
    names.emplace_back(reinterpret_cast<const char*>(first), static_cast<std::size_t>(name));
    at += kEntrySize + name + extra + comment;
  }
  return names;
}

}  // namespace lumora::updater
