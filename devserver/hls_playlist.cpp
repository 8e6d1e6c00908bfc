/*
 * Parses a recorded clip's playlists and writes live ones from them. Everything rests on a global
 * segment index that grows with broadcast time: its remainder by the clip's segment count picks
 * the segment, and its quotient counts the finished loops. live_media_playlist turns the elapsed
 * seconds into a window of such indices, while the shift functions tell how far the timestamps of
 * the segment behind an index must move. Both sides must get the same break_every, or the
 * discontinuity marks will not match the timestamps. No state is kept between calls.
 */
#include "hls_playlist.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace lumora::devserver {

namespace {
// The views point into `text`, which must outlive them. Blank lines are dropped, so callers may
// read line[0] without a check.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // With `<=`, text ending in a newline gets one more round, which yields an empty line that is
  // dropped; find accepts a start equal to the size.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) out.push_back(line);
    start = end + 1;
  }
  return out;
}
}  // namespace

double Clip::total() const {
  double t = 0;
  for (const auto& s : segments) t += s.duration;
  return t;
}

Result<Clip> parse_media_playlist(std::string_view text) {
  Clip clip;
  // Negative means no #EXTINF is waiting for its segment.
  double pending = -1;
  for (auto line : lines_of(text)) {
    if (line.rfind("#EXTINF:", 0) == 0) {
      // strtod stops at the comma, so "#EXTINF:2.000,live" gives 2.0. Text that is no number gives
      // 0 and is refused at the segment line.
      pending = std::strtod(std::string(line.substr(8)).c_str(), nullptr);
    } else if (line[0] != '#') {
      if (pending <= 0) return fail("segment without a positive #EXTINF duration");
      clip.segments.push_back({pending, std::string(line)});
      pending = -1;
    }
  }
  // The index arithmetic below divides by the segment count, so an empty clip must not get
  // through.
  if (clip.segments.empty()) return fail("playlist has no segments");
  return clip;
}

std::vector<std::pair<std::string, std::string>> parse_master_playlist(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string inf;
  for (auto line : lines_of(text)) {
    if (line.rfind("#EXT-X-STREAM-INF:", 0) == 0) {
      // A second #EXT-X-STREAM-INF before any URI replaces the first, and a URI with none before
      // it is skipped.
      inf = std::string(line);
    } else if (line[0] != '#' && !inf.empty()) {
      out.emplace_back(inf, std::string(line));
      inf.clear();
    }
  }
  return out;
}

namespace {
// Attribute values may be quoted strings holding commas.
std::vector<std::string> attributes_of(std::string_view list) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false;
  for (char c : list) {
    // Quotes stay in the output, so the pieces can be joined again unchanged:
    // CODECS="a,b",BANDWIDTH=1 splits into two pieces, not three.
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

std::string attribute(const std::string& line, const std::string& name) {
  // Without a colon, find gives npos and colon + 1 wraps to 0, so the whole line is read as the
  // list.
  const auto colon = line.find(':');
  for (const auto& a : attributes_of(std::string_view(line).substr(colon + 1)))
    if (a.rfind(name + "=", 0) == 0) return a.substr(name.size() + 1);
  return "";
}

// "284x160" → 160.
int height_of(const std::string& resolution) {
  const auto x = resolution.find('x');
  return x == std::string::npos ? 0 : std::atoi(resolution.c_str() + x + 1);
}
}  // namespace

std::string with_attribute(const std::string& line, const std::string& name,
                           const std::string& value) {
  const auto colon = line.find(':');
  std::string out = line.substr(0, colon + 1);
  bool set = false, first = true;
  auto add = [&](const std::string& a) {
    out += (first ? "" : ",") + a;
    first = false;
  };
  for (const auto& a : attributes_of(std::string_view(line).substr(colon + 1))) {
    if (a.rfind(name + "=", 0) != 0) {
      add(a);
    } else if (!value.empty()) {
      add(name + "=" + value);
      set = true;
    }
  }
  // Reached with `set` still false when the attribute was absent, which then goes last; an
  // existing one was replaced in its place.
  if (!set && !value.empty()) add(name + "=" + value);
  return out;
}

std::string live_master_playlist(const std::vector<Variant>& variants,
                                 const std::vector<std::string>& uris, const MasterShape& shape) {
  std::string out = "#EXTM3U\n";
  if (shape.ivs) {
    out +=
        "#EXT-X-SESSION-DATA:DATA-ID=\"net.live-video.customer.id\",VALUE=\"196233775518\"\n"
        "#EXT-X-SESSION-DATA:DATA-ID=\"net.live-video.content.type\",VALUE=\"live\"\n"
        "#EXT-X-SESSION-DATA:DATA-ID=\"net.live-video.b\",VALUE=\"true\"\n";
  } else {
    out += "#EXT-X-VERSION:3\n";
  }
  for (size_t i = 0; i < variants.size(); ++i) {
    std::string inf = variants[i].stream_inf;
    if (!shape.codecs) inf = with_attribute(inf, "CODECS", "");
    if (shape.zero_bandwidth) inf = with_attribute(inf, "BANDWIDTH", "0");
    if (shape.ivs) {
      const int height = height_of(attribute(inf, "RESOLUTION"));
      const std::string name = std::to_string(height) + "p30";
      // The last variant is named as the source, so the variants must be ordered with the highest
      // last. A final 480-line variant gets group "chunked" and the name "480p30 (source)".
      const std::string group = i + 1 == variants.size() ? "chunked" : name;
      out += "#EXT-X-MEDIA:TYPE=VIDEO,GROUP-ID=\"" + group + "\",NAME=\"" +
             (group == "chunked" ? name + " (source)" : name) + "\",AUTOSELECT=YES,DEFAULT=YES\n";
      // VIDEO must repeat the GROUP-ID written just above, since that ties the variant to its
      // group.
      inf =
          with_attribute(with_attribute(inf, "VIDEO", "\"" + group + "\""), "FRAME-RATE", "30.000");
    }
    out += inf + "\n" + uris[i] + "\n";
  }
  return out;
}

const ClipSegment& clip_segment_for(const Clip& clip, std::uint64_t global_index) {
  return clip.segments[global_index % clip.segments.size()];
}

// With five 2 s segments, index 12 is in loop 2 and moves by 2 * 900,000 ticks. The clip length is
// rounded once and then multiplied, so each loop adds the same amount.
std::uint64_t clip_loop_shift_90khz(const Clip& clip, std::uint64_t global_index) {
  const auto loop = global_index / clip.segments.size();
  return loop * static_cast<std::uint64_t>(std::llround(clip.total() * 90000));
}

namespace {
constexpr std::uint64_t kClockWrap = 1ull << 33;  // MPEG-TS clocks count 33 bits

// Where a global segment starts on the broadcast's own timeline (90 kHz ticks).
std::uint64_t position_90khz(const Clip& clip, std::uint64_t global_index) {
  double into = 0;
  const auto i = global_index % clip.segments.size();
  for (std::size_t k = 0; k < i; ++k) into += clip.segments[k].duration;
  return clip_loop_shift_90khz(clip, global_index) +
         static_cast<std::uint64_t>(std::llround(into * 90000));
}
}  // namespace

// With five 2 s segments and a break every 3, index 4 is in run 1, which starts at index 3, or
// 540,000 ticks. The shift is minus 540,000 modulo 2^33, which puts the segment 180,000 ticks (2
// s) after the clip's first timestamp.
std::uint64_t broadcast_shift_90khz(const Clip& clip, std::uint64_t global_index, int break_every) {
  const std::uint64_t loop_shift = clip_loop_shift_90khz(clip, global_index);
  if (break_every <= 0) return loop_shift;
  const auto every = static_cast<std::uint64_t>(break_every);
  const std::uint64_t run = global_index / every;
  // The segment keeps its place in the clip; the run's first segment plays at the clip's
  // first timestamp again, or that far into the high range.
  const std::uint64_t back = position_90khz(clip, run * every) % kClockWrap;
  const std::uint64_t lift = break_goes_lower(run) ? 0 : kHighRunStart_90khz;
  // Both terms are below kClockWrap, so adding it once keeps the difference from going below zero.
  return (loop_shift % kClockWrap + kClockWrap - back + lift) % kClockWrap;
}

int segments_between_breaks(const Clip& clip, double seconds) {
  if (seconds <= 0 || clip.segments.empty()) return 0;
  const double mean = clip.total() / static_cast<double>(clip.segments.size());
  // With a mean of 2 s, 7 s rounds to 4 segments; a time far shorter than one segment still gives
  // 1, because 0 would mean no breaks.
  return std::max(1, static_cast<int>(std::lround(seconds / mean)));
}

namespace {
// Where a global segment starts, in seconds of the broadcast.
double start_seconds(const Clip& clip, std::uint64_t global_index) {
  const auto n = clip.segments.size();
  double t = static_cast<double>(global_index / n) * clip.total();
  for (std::size_t k = 0; k < global_index % n; ++k) t += clip.segments[k].duration;
  return t;
}

// Writes UTC, for example 1500 as 1970-01-01T00:00:01.500Z. Expects a time not before 1970, as the
// remainder would otherwise be negative.
std::string iso8601_ms(std::int64_t unix_ms) {
  const std::time_t secs = static_cast<std::time_t>(unix_ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(unix_ms % 1000));
  return buf;
}
}  // namespace

std::string live_media_playlist(const Clip& clip, double now_seconds, int window, int break_every,
                                const MediaShape& shape) {
  const auto n = static_cast<std::uint64_t>(clip.segments.size());
  const double cycle = clip.total();
  // Needs now_seconds of zero or more, as the result is unsigned. With five 2 s segments, 13 s is
  // loop 1 with 3 s left, so segment 6 is being recorded and 5 is the last listed; a window of 3
  // starts at 3.
  const auto loops = static_cast<std::uint64_t>(std::floor(now_seconds / cycle));
  double into = now_seconds - static_cast<double>(loops) * cycle;
  std::uint64_t i = 0;
  while (i + 1 < n && into >= clip.segments[i].duration) into -= clip.segments[i++].duration;
  // The segment being "recorded" now is loops*n + i; the window ends with the one before it.
  const std::uint64_t producing = loops * n + i;
  // During the very first segment, segment 0 is listed already, so the playlist is never empty.
  const std::uint64_t last = producing == 0 ? 0 : producing - 1;
  const std::uint64_t w = static_cast<std::uint64_t>(std::max(1, window));
  const std::uint64_t first = shape.event_ended ? 0 : (last + 1 >= w ? last + 1 - w : 0);

  double target = 0;
  // Taken over the whole clip rather than the window, so the target duration stays the same while
  // the window slides.
  for (const auto& s : clip.segments) target = std::max(target, s.duration);
  std::ostringstream out;
  out << "#EXTM3U\n#EXT-X-VERSION:3\n"
      << "#EXT-X-TARGETDURATION:" << static_cast<int>(std::ceil(target)) << "\n"
      << "#EXT-X-MEDIA-SEQUENCE:" << first << "\n";
  if (shape.event_ended) out << "#EXT-X-PLAYLIST-TYPE:EVENT\n";
  const auto every = static_cast<std::uint64_t>(std::max(0, break_every));
  if (every > 0) out << "#EXT-X-DISCONTINUITY-SEQUENCE:" << first / every << "\n";
  auto wall = [&](std::uint64_t g) {
    return shape.epoch_ms + static_cast<std::int64_t>(std::llround(start_seconds(clip, g) * 1000));
  };
  if (shape.ivs) {
    // The broadcast (since its latest restart) as one date range, as IVS marks its sessions.
    const std::uint64_t since = every > 0 ? last / every * every : 0;
    out << "#EXT-X-DATERANGE:ID=\"broadcast-" << since
        << "\",CLASS=\"net.live-video.broadcast\",START-DATE=\"" << iso8601_ms(wall(since))
        << "\",END-ON-NEXT=YES\n";
  }
  for (std::uint64_t g = first; g <= last; ++g) {
    // A break right before the first listed segment is already counted in
    // #EXT-X-DISCONTINUITY-SEQUENCE: with a break every 4 and first at 8, the count is 2 and the
    // next mark comes before 12.
    if (every > 0 && g > first && g % every == 0) out << "#EXT-X-DISCONTINUITY\n";
    if (shape.ivs) out << "#EXT-X-PROGRAM-DATE-TIME:" << iso8601_ms(wall(g)) << "\n";
    char dur[32];
    std::snprintf(dur, sizeof dur, "%.3f", clip_segment_for(clip, g).duration);
    out << "#EXTINF:" << dur << (shape.ivs ? ",live\n" : ",\n") << g << ".ts\n";
  }
  if (shape.event_ended) {
    out << "#EXT-X-ENDLIST\n";
  } else if (shape.ivs) {
    // These indices run on from the last listed one, and later playlists list them under the same
    // names. An ended playlist gets none, even in the IVS shape.
    for (std::uint64_t g = last + 1; g <= last + 2; ++g) out << "#EXT-X-PREFETCH:" << g << ".ts\n";
  }
  return out.str();
}

}  // namespace lumora::devserver
