/*
 * Checks the factory name rule against a table, printing the name on a mismatch.
 */
#include "shell/media/decoder_threads.hpp"

#include <gtest/gtest.h>

namespace lumora::media {
namespace {

TEST(DecoderThreads, OneForLibavDecodersOnly) {
  struct Case {
    const char* factory;
    std::optional<int> threads;
  };
  // Only the prefix counts: avdec_aac gets 1 though it is audio, and xavdec_h264 gets none.
  for (const Case& c : {Case{"avdec_h264", 1}, Case{"avdec_aac", 1}, Case{"avdec_hevc", 1},
                        Case{"openh264dec", std::nullopt}, Case{"vah264dec", std::nullopt},
                        Case{"avdemux_mpegts", std::nullopt}, Case{"", std::nullopt},
                        Case{"xavdec_h264", std::nullopt}}) {
    EXPECT_EQ(decoder_threads(c.factory), c.threads) << c.factory;
  }
}

}  // namespace
}  // namespace lumora::media
