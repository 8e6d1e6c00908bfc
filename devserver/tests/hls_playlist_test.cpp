#include "../hls_playlist.hpp"

#include <gtest/gtest.h>

#include <regex>

using namespace lumora::devserver;

namespace {
Clip three_segments() { return Clip{{{2.0, "a.ts"}, {2.0, "b.ts"}, {1.5, "c.ts"}}}; }  // 5.5 s loop

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

long tag_value(const std::string& text, const std::string& tag) {
  std::smatch m;
  EXPECT_TRUE(std::regex_search(text, m, std::regex(tag + ":(\\d+)")));
  return std::stol(m[1]);
}
}  // namespace

TEST(HlsPlaylist, ParsesClipAndMaster) {
  auto clip = parse_media_playlist(
      "#EXTM3U\n#EXTINF:2.000000,\nseg_000.ts\n#EXTINF:1.5,\r\nseg_001.ts\n#EXT-X-ENDLIST\n");
  ASSERT_TRUE(clip.ok());
  ASSERT_EQ(clip->segments.size(), 2u);
  EXPECT_DOUBLE_EQ(clip->total(), 3.5);
  EXPECT_EQ(clip->segments[1].file, "seg_001.ts");
  EXPECT_FALSE(parse_media_playlist("#EXTM3U\n#EXT-X-ENDLIST\n").ok());
  EXPECT_FALSE(parse_media_playlist("#EXTM3U\nseg.ts\n").ok());

  auto master = parse_master_playlist(
      "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=2x2\nv0/index.m3u8\n\n");
  ASSERT_EQ(master.size(), 1u);
  EXPECT_EQ(master[0].second, "v0/index.m3u8");
}

// (time since the broadcast began, window) -> first sequence of the window
struct WindowCase {
  double now;
  int window;
  long first;
};

TEST(HlsPlaylist, LiveWindowSlidesOnOneTimeline) {
  const Clip clip = three_segments();
  const WindowCase cases[] = {
      {0.5, 3, 0},                  // nothing finished yet: the first segment alone
      {4.1, 3, 0},                  // a, b finished
      {6.0, 3, 0},                  // loop 1 started: a b c finished
      {8.0, 3, 1},                  // b c a
      {11.6, 3, 3},                 // a b c of loop 1
      {5.5 * 1000 + 0.1, 2, 2998},  // a of loop 1000 being made: window b c
  };
  for (const auto& c : cases) {
    const std::string text = live_media_playlist(clip, c.now, c.window);
    SCOPED_TRACE(text);
    EXPECT_EQ(tag_value(text, "#EXT-X-MEDIA-SEQUENCE"), c.first);
    // A loop is not a break in the broadcast: no discontinuity, no end.
    EXPECT_EQ(text.find("DISCONTINUITY"), std::string::npos);
    EXPECT_EQ(text.find("ENDLIST"), std::string::npos);
    int index = -1;
    for (const auto& l : lines(text)) {
      if (!l.empty() && l[0] != '#') {
        ++index;
        EXPECT_EQ(l, std::to_string(c.first + index) + ".ts");
      }
    }
  }
}

TEST(HlsPlaylist, GlobalIndexMapsOntoTheLoop) {
  const Clip clip = three_segments();
  EXPECT_EQ(clip_segment_for(clip, 0).file, "a.ts");
  EXPECT_EQ(clip_segment_for(clip, 5).file, "c.ts");
  EXPECT_EQ(clip_segment_for(clip, 3000000000ull).file, "a.ts");
  // Each loop plays one clip length (5.5 s = 495000 ticks) later than the one before.
  EXPECT_EQ(clip_loop_shift_90khz(clip, 2), 0u);
  EXPECT_EQ(clip_loop_shift_90khz(clip, 3), 495000u);
  EXPECT_EQ(clip_loop_shift_90khz(clip, 3001), 1000u * 495000u);
}

// A broadcast that restarts every 4 segments (with the 3-segment clip): the window marks each
// restart inside it and counts those before it, and every restart starts the clock again.
TEST(HlsPlaylist, BreaksMarkRestartsAndResetTheClock) {
  const Clip clip = three_segments();
  struct Case {
    double now;
    long first;
    long discontinuity_sequence;
    std::vector<std::string> uris;  // in order, "|" for a discontinuity
  };
  const Case cases[] = {
      {4.1, 0, 0, {"0.ts", "1.ts"}},
      {9.6, 2, 0, {"2.ts", "3.ts", "|", "4.ts"}},   // restart before 4
      {17.0, 6, 1, {"6.ts", "7.ts", "|", "8.ts"}},  // restarts before 4 and 8
      {20.6, 8, 2, {"8.ts", "9.ts", "10.ts"}},      // 8 opens the window
  };
  for (const auto& c : cases) {
    const std::string text = live_media_playlist(clip, c.now, 3, 4);
    SCOPED_TRACE(text);
    EXPECT_EQ(tag_value(text, "#EXT-X-MEDIA-SEQUENCE"), c.first);
    EXPECT_EQ(tag_value(text, "#EXT-X-DISCONTINUITY-SEQUENCE"), c.discontinuity_sequence);
    std::vector<std::string> uris;
    for (const auto& l : lines(text)) {
      if (l == "#EXT-X-DISCONTINUITY") uris.push_back("|");
      if (!l.empty() && l[0] != '#') uris.push_back(l);
    }
    EXPECT_EQ(uris, c.uris);
  }

  // Where each segment's first timestamp lands (the clip's own first timestamp counted as 0):
  // run 0 (0-3) high, run 1 (4-7) near zero, run 2 (8-11) high again. Segment 4 (b.ts of
  // loop 1) plays where a.ts first played; 5 follows it on.
  const std::uint64_t wrap = 1ull << 33;
  const std::uint64_t high = kHighRunStart_90khz;
  const auto starts_at = [&](std::uint64_t g) {
    const std::uint64_t in_clip[] = {0, 180000, 360000};  // a, b, c
    return (in_clip[g % 3] + broadcast_shift_90khz(clip, g, 4)) % wrap;
  };
  const std::pair<std::uint64_t, std::uint64_t> lands[] = {
      {0, high}, {3, high + 495000},  {4, 0},  {5, 180000}, {7, 495000},
      {8, high}, {11, high + 495000}, {12, 0},
  };
  for (const auto& [g, at] : lands) EXPECT_EQ(starts_at(g), at) << "segment " << g;
  // The kinds alternate: lower before odd runs, higher before even ones.
  EXPECT_TRUE(break_goes_lower(1));
  EXPECT_FALSE(break_goes_lower(2));
  EXPECT_TRUE(starts_at(4) < starts_at(3) && starts_at(8) > starts_at(7));
  EXPECT_EQ(broadcast_shift_90khz(clip, 4, 0), clip_loop_shift_90khz(clip, 4));

  EXPECT_EQ(segments_between_breaks(clip, 0), 0);
  EXPECT_EQ(segments_between_breaks(clip, 7.4), 4);  // mean segment 1.83 s
  EXPECT_EQ(segments_between_breaks(clip, 0.1), 1);
}

TEST(HlsPlaylist, AttributesAreSetAndRemovedInPlace) {
  const std::string inf =
      R"(#EXT-X-STREAM-INF:BANDWIDTH=290400,CODECS="avc1.4d401f,mp4a.40.2",RESOLUTION=284x160)";
  EXPECT_EQ(with_attribute(inf, "CODECS", ""),
            "#EXT-X-STREAM-INF:BANDWIDTH=290400,RESOLUTION=284x160");
  EXPECT_EQ(with_attribute(inf, "BANDWIDTH", "0"),
            R"(#EXT-X-STREAM-INF:BANDWIDTH=0,CODECS="avc1.4d401f,mp4a.40.2",RESOLUTION=284x160)");
  EXPECT_EQ(with_attribute("#EXT-X-STREAM-INF:BANDWIDTH=1", "VIDEO", R"("chunked")"),
            R"(#EXT-X-STREAM-INF:BANDWIDTH=1,VIDEO="chunked")");
}

TEST(HlsPlaylist, IvsMasterNamesItsVariantsAsIvsDoes) {
  const Clip clip = three_segments();
  const std::vector<Variant> variants{
      {R"(#EXT-X-STREAM-INF:BANDWIDTH=290400,RESOLUTION=284x160,CODECS="avc1.4d401f,mp4a.40.2")",
       "v0", clip},
      {R"(#EXT-X-STREAM-INF:BANDWIDTH=840400,RESOLUTION=640x360,CODECS="avc1.4d401f,mp4a.40.2")",
       "v1", clip}};
  const std::string ivs = live_master_playlist(variants, {"a/v0.m3u8", "a/v1.m3u8"});
  SCOPED_TRACE(ivs);
  EXPECT_EQ(ivs.rfind("#EXTM3U\n#EXT-X-SESSION-DATA:", 0), 0u);
  EXPECT_NE(ivs.find("GROUP-ID=\"160p30\",NAME=\"160p30\""), std::string::npos);
  EXPECT_NE(ivs.find("GROUP-ID=\"chunked\",NAME=\"360p30 (source)\""), std::string::npos);
  EXPECT_NE(ivs.find("RESOLUTION=640x360,CODECS=\"avc1.4d401f,mp4a.40.2\",VIDEO=\"chunked\","
                     "FRAME-RATE=30.000\na/v1.m3u8\n"),
            std::string::npos);
  const std::string bare = live_master_playlist(
      variants, {"v0.m3u8", "v1.m3u8"}, {.ivs = false, .codecs = false, .zero_bandwidth = true});
  EXPECT_EQ(bare,
            "#EXTM3U\n#EXT-X-VERSION:3\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=0,RESOLUTION=284x160\nv0.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=0,RESOLUTION=640x360\nv1.m3u8\n");
}

TEST(HlsPlaylist, IvsMediaPlaylistDatesEverySegmentAndPrefetches) {
  const Clip clip = three_segments();
  // 1 000 000 ms: 1970-01-01T00:16:40.000Z.
  const std::string text =
      live_media_playlist(clip, 12.0, 3, 0, {.ivs = true, .epoch_ms = 1'000'000});
  SCOPED_TRACE(text);
  int segments = 0, dates = 0;
  for (const auto& l : lines(text)) {
    if (!l.empty() && l[0] != '#') ++segments;
    if (l.rfind("#EXT-X-PROGRAM-DATE-TIME:", 0) == 0) ++dates;
  }
  EXPECT_EQ(segments, 3);
  EXPECT_EQ(dates, 3);
  // The window b c a of loop 1: b starts 2 s into the broadcast... of loop 1: 7.5 s.
  EXPECT_NE(
      text.find("#EXT-X-PROGRAM-DATE-TIME:1970-01-01T00:16:47.500Z\n#EXTINF:2.000,live\n4.ts"),
      std::string::npos);
  EXPECT_NE(text.find("#EXT-X-DATERANGE:ID=\"broadcast-0\",CLASS="), std::string::npos);
  EXPECT_NE(text.find("#EXT-X-PREFETCH:6.ts\n#EXT-X-PREFETCH:7.ts\n"), std::string::npos);
  EXPECT_EQ(text.find("ENDLIST"), std::string::npos);
}

TEST(HlsPlaylist, EventEndedPlaylistHoldsTheWholeBroadcastAndEnds) {
  const Clip clip = three_segments();
  const std::string text =
      live_media_playlist(clip, 12.0, 3, 0, {.ivs = false, .event_ended = true});
  SCOPED_TRACE(text);
  EXPECT_EQ(tag_value(text, "#EXT-X-MEDIA-SEQUENCE"), 0);
  EXPECT_NE(text.find("#EXT-X-PLAYLIST-TYPE:EVENT\n"), std::string::npos);
  EXPECT_NE(text.find("\n0.ts\n"), std::string::npos);
  EXPECT_NE(text.find("\n5.ts\n#EXT-X-ENDLIST\n"), std::string::npos);
  EXPECT_EQ(text.find("PREFETCH"), std::string::npos);
}
