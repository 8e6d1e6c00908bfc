#include "hls_playlist.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace lumora::devserver {

namespace {
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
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
  double pending = -1;
  for (auto line : lines_of(text)) {
    if (line.rfind("#EXTINF:", 0) == 0) {
      pending = std::strtod(std::string(line.substr(8)).c_str(), nullptr);
    } else if (line[0] != '#') {
      if (pending <= 0) return fail("segment without a positive #EXTINF duration");
      clip.segments.push_back({pending, std::string(line)});
      pending = -1;
    }
  }
  if (clip.segments.empty()) return fail("playlist has no segments");
  return clip;
}

std::vector<std::pair<std::string, std::string>> parse_master_playlist(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string inf;
  for (auto line : lines_of(text)) {
    if (line.rfind("#EXT-X-STREAM-INF:", 0) == 0) {
      inf = std::string(line);
    } else if (line[0] != '#' && !inf.empty()) {
      out.emplace_back(inf, std::string(line));
      inf.clear();
    }
  }
  return out;
}

std::string live_master_playlist(const std::vector<Variant>& variants) {
  std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n";
  for (const auto& v : variants) out += v.stream_inf + "\n" + v.dir + "/live.m3u8\n";
  return out;
}

const ClipSegment& clip_segment_for(const Clip& clip, std::uint64_t global_index) {
  return clip.segments[global_index % clip.segments.size()];
}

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

std::uint64_t broadcast_shift_90khz(const Clip& clip, std::uint64_t global_index, int break_every) {
  const std::uint64_t loop_shift = clip_loop_shift_90khz(clip, global_index);
  if (break_every <= 0) return loop_shift;
  const auto every = static_cast<std::uint64_t>(break_every);
  const std::uint64_t run = global_index / every;
  // The segment keeps its place in the clip; the run's first segment plays at the clip's
  // first timestamp again, or that far into the high range.
  const std::uint64_t back = position_90khz(clip, run * every) % kClockWrap;
  const std::uint64_t lift = break_goes_lower(run) ? 0 : kHighRunStart_90khz;
  return (loop_shift % kClockWrap + kClockWrap - back + lift) % kClockWrap;
}

int segments_between_breaks(const Clip& clip, double seconds) {
  if (seconds <= 0 || clip.segments.empty()) return 0;
  const double mean = clip.total() / static_cast<double>(clip.segments.size());
  return std::max(1, static_cast<int>(std::lround(seconds / mean)));
}

std::string live_media_playlist(const Clip& clip, double now_seconds, int window, int break_every) {
  const auto n = static_cast<std::uint64_t>(clip.segments.size());
  const double cycle = clip.total();
  const auto loops = static_cast<std::uint64_t>(std::floor(now_seconds / cycle));
  double into = now_seconds - static_cast<double>(loops) * cycle;
  std::uint64_t i = 0;
  while (i + 1 < n && into >= clip.segments[i].duration) into -= clip.segments[i++].duration;
  // The segment being "recorded" now is loops*n + i; the window ends with the one before it.
  const std::uint64_t producing = loops * n + i;
  const std::uint64_t last = producing == 0 ? 0 : producing - 1;
  const std::uint64_t w = static_cast<std::uint64_t>(std::max(1, window));
  const std::uint64_t first = last + 1 >= w ? last + 1 - w : 0;

  double target = 0;
  for (const auto& s : clip.segments) target = std::max(target, s.duration);
  std::ostringstream out;
  out << "#EXTM3U\n#EXT-X-VERSION:3\n"
      << "#EXT-X-TARGETDURATION:" << static_cast<int>(std::ceil(target)) << "\n"
      << "#EXT-X-MEDIA-SEQUENCE:" << first << "\n";
  const auto every = static_cast<std::uint64_t>(std::max(0, break_every));
  if (every > 0) out << "#EXT-X-DISCONTINUITY-SEQUENCE:" << first / every << "\n";
  for (std::uint64_t g = first; g <= last; ++g) {
    if (every > 0 && g > first && g % every == 0) out << "#EXT-X-DISCONTINUITY\n";
    char dur[32];
    std::snprintf(dur, sizeof dur, "%.3f", clip_segment_for(clip, g).duration);
    out << "#EXTINF:" << dur << ",\n" << g << ".ts\n";
  }
  return out.str();
}

}  // namespace lumora::devserver
