/*
 * Turns command-line text into stream settings, and answers from those settings which shapes a
 * channel has and what rate applies at a given moment. The parsers cut text with split and check
 * numbers with whole; a rejected value yields a message and no partial result. Nothing is kept
 * between calls, and the lookups are const.
 */
#include "kick_options.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <vector>

namespace lumora::devserver {

namespace {
// Empty parts survive in the middle but not at the end: "a,,b" gives three parts, "a," gives one,
// and empty text gives none.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string part; std::getline(ss, part, sep);) out.push_back(part);
  return out;
}

// The whole text must be digits: "12k" stops short of the end, and a value too large for 64 bits
// sets ec.
std::optional<std::int64_t> whole(const std::string& text, std::int64_t max) {
  std::int64_t n = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 0 || n > max)
    return std::nullopt;
  return n;
}

const std::map<std::string, StreamShape> kShapeNames = {
    {"plain", StreamShape::kPlain},
    {"event-ended", StreamShape::kEventEnded},
    {"offline", StreamShape::kOffline},
    {"no-codecs", StreamShape::kNoCodecs},
    {"zero-bandwidth", StreamShape::kZeroBandwidth},
    {"unparsable", StreamShape::kUnparsable},
};
}  // namespace

std::int64_t Bandwidth::kbps_at(double seconds) const {
  if (period_seconds <= 0) return low_kbps;
  // Even periods are low, odd ones high: with a period of 10, second 9 gives 0 (low), 15 gives 1
  // (high), 25 gives 2 (low).
  return static_cast<std::int64_t>(std::floor(seconds / period_seconds)) % 2 == 0 ? low_kbps
                                                                                  : high_kbps;
}

bool KickOptions::has(const std::string& slug, StreamShape shape) const {
  auto it = shapes.find(slug);
  return it != shapes.end() && it->second.count(shape) > 0;
}

Result<std::map<std::string, std::set<StreamShape>>> parse_shapes(const std::string& text) {
  std::map<std::string, std::set<StreamShape>> out;
  for (const auto& item : split(text, ',')) {
    // An empty item stops at the npos test, before back() could touch an empty string. The
    // trailing '+' is tested here because split would drop the empty name after it.
    const auto eq = item.find('=');
    if (eq == std::string::npos || eq == 0 || item.back() == '+' || item.back() == '=')
      return fail("--shapes wants slug=shape[+shape],..., got '" + item + "'");
    for (const auto& name : split(item.substr(eq + 1), '+')) {
      auto shape = kShapeNames.find(name);
      if (shape == kShapeNames.end()) return fail("--shapes: unknown shape '" + name + "'");
      // A slug given twice gathers the shapes of both items.
      out[item.substr(0, eq)].insert(shape->second);
    }
  }
  return out;
}

Result<Bandwidth> parse_bandwidth(const std::string& text) {
  const auto parts = split(text, ':');
  constexpr std::int64_t kMaxKbps = 10'000'000;
  Bandwidth b;
  if (parts.size() == 1) {
    auto low = whole(parts[0], kMaxKbps);
    // Zero is refused because a low_kbps of 0 means unthrottled.
    if (!low || *low == 0) return fail("--bandwidth wants KBPS or LOW:HIGH:SECONDS above 0");
    b.low_kbps = *low;
    return b;
  }
  if (parts.size() != 3) return fail("--bandwidth wants KBPS or LOW:HIGH:SECONDS");
  auto low = whole(parts[0], kMaxKbps), high = whole(parts[1], kMaxKbps),
       period = whole(parts[2], 86400);
  if (!low || !high || !period || *low == 0 || *high == 0 || *period == 0)
    return fail("--bandwidth wants KBPS or LOW:HIGH:SECONDS, each above 0");
  b.low_kbps = *low;
  b.high_kbps = *high;
  b.period_seconds = static_cast<double>(*period);
  return b;
}

Result<std::int64_t> parse_lifetime(const std::string& text, const std::string& what) {
  auto n = whole(text, 86400);
  if (!n) return fail(what + " must be whole seconds from 0 to 86400, got '" + text + "'");
  return *n;
}

}  // namespace lumora::devserver
