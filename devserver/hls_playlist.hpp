#pragma once
// Turns a finished clip (a VOD media playlist) into an endless live sliding-window playlist:
// the media sequence advances with the broadcast's time and the clip loops on one unbroken
// timeline, as a real broadcast's would be (segments of later loops are served shifted in time).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace lumora::devserver {

struct ClipSegment {
  double duration = 0;
  std::string file;  // name inside the variant's folder
};

struct Clip {
  std::vector<ClipSegment> segments;
  double total() const;
};

struct Variant {
  std::string stream_inf;  // the whole #EXT-X-STREAM-INF line
  std::string dir;         // folder of the variant, e.g. "v0"
  Clip clip;
};

Result<Clip> parse_media_playlist(std::string_view text);
// Pairs of (#EXT-X-STREAM-INF line, URI) from a master playlist.
std::vector<std::pair<std::string, std::string>> parse_master_playlist(std::string_view text);

// The shapes real masters take. IVS (Kick's streams): #EXT-X-SESSION-DATA lines, each variant
// in a video group of its own named as IVS names them ("160p30", and "chunked" for the source,
// the highest), FRAME-RATE. Some masters lack CODECS, some declare BANDWIDTH=0.
struct MasterShape {
  bool ivs = true;
  bool codecs = true;
  bool zero_bandwidth = false;
};

// `uris[i]` is where variant i's media playlist is (the same count as `variants`).
std::string live_master_playlist(const std::vector<Variant>& variants,
                                 const std::vector<std::string>& uris,
                                 const MasterShape& shape = {});
// Sets attribute `name` of an attribute-list tag line to `value` (written as given, quotes
// included), or removes it when `value` is empty; other attributes keep their order.
std::string with_attribute(const std::string& line, const std::string& name,
                           const std::string& value);

// The shapes real media playlists take. IVS: #EXT-X-PROGRAM-DATE-TIME on every segment, an
// #EXT-X-DATERANGE for the broadcast, and #EXT-X-PREFETCH lines naming the next two segments
// before they are listed. EVENT-ended: the whole broadcast from its first segment, as an EVENT
// playlist closed by #EXT-X-ENDLIST although it goes on growing (Kick serves this now and then
// while the channel is live).
struct MediaShape {
  bool ivs = true;
  bool event_ended = false;
  std::int64_t epoch_ms = 0;  // wall clock of the broadcast's second 0
};

// Live playlist at `now_seconds` since the broadcast began; segment URIs are "<global index>.ts".
// With `break_every` > 0 the broadcast restarts before every segment whose global index is a
// multiple of it: the playlist marks each restart with #EXT-X-DISCONTINUITY (and counts them in
// #EXT-X-DISCONTINUITY-SEQUENCE), as a real broadcast does when its encoder starts again.
std::string live_media_playlist(const Clip& clip, double now_seconds, int window,
                                int break_every = 0, const MediaShape& shape = {.ivs = false});
// The clip file that a global segment index plays.
const ClipSegment& clip_segment_for(const Clip& clip, std::uint64_t global_index);
// How far (90 kHz ticks) that segment's timestamps move: one clip length per loop before it.
std::uint64_t clip_loop_shift_90khz(const Clip& clip, std::uint64_t global_index);
// How far (90 kHz ticks, modulo 2^33) a segment's timestamps move when the broadcast restarts
// every `break_every` segments. The restarts alternate between the two kinds a player meets:
// runs of even number (the first one included) play kHighRunStart_90khz on from the clip's
// first timestamp, odd ones start again at the clip's first timestamp, near zero, as a
// restarted encoder does. So each break's new timestamps are, in turn, far lower than the old
// ones and far higher. Without breaks, the loop shift above.
std::uint64_t broadcast_shift_90khz(const Clip& clip, std::uint64_t global_index, int break_every);
// Where the runs of even number start: six hours in (well inside the 33-bit clock).
inline constexpr std::uint64_t kHighRunStart_90khz = 6ull * 3600 * 90000;
// Whether the break before the run of number `run` jumps to lower timestamps.
constexpr bool break_goes_lower(std::uint64_t run) { return run % 2 == 1; }
// Segments between restarts for a restart about every `seconds` (0: none).
int segments_between_breaks(const Clip& clip, double seconds);

}  // namespace lumora::devserver
