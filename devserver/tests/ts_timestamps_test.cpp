#include "../ts_timestamps.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace lumora::devserver;

namespace {
using Byte = unsigned char;
constexpr std::uint64_t kWrap = std::uint64_t{1} << 33;

void put_pes_time(Byte* p, Byte prefix, std::uint64_t v) {
  p[0] = Byte(prefix << 4 | ((v >> 29) & 0x0E) | 1);
  p[1] = Byte(v >> 22);
  p[2] = Byte(((v >> 14) & 0xFE) | 1);
  p[3] = Byte(v >> 7);
  p[4] = Byte(((v << 1) & 0xFE) | 1);
}
std::uint64_t pes_time(const Byte* p) {
  return (std::uint64_t(p[0] >> 1) & 7) << 30 | std::uint64_t(p[1]) << 22 |
         std::uint64_t(p[2] >> 1) << 15 | std::uint64_t(p[3]) << 7 | std::uint64_t(p[4] >> 1);
}
std::uint64_t pcr_base(const Byte* p) {
  return std::uint64_t(p[0]) << 25 | std::uint64_t(p[1]) << 17 | std::uint64_t(p[2]) << 9 |
         std::uint64_t(p[3]) << 1 | std::uint64_t(p[4] >> 7);
}

// One packet: adaptation field with a PCR (base, extension 0x155), then the start of a video
// PES with PTS and DTS.
std::string packet_with(std::uint64_t pcr, std::uint64_t pts, std::uint64_t dts) {
  std::string s(188, '\xff');
  auto* p = reinterpret_cast<Byte*>(s.data());
  p[0] = 0x47, p[1] = 0x40 | 0x01, p[2] = 0x00, p[3] = 0x30;  // unit start, PID 256, AF + payload
  p[4] = 7, p[5] = 0x10;                                      // AF length 7, PCR flag
  p[6] = Byte(pcr >> 25), p[7] = Byte(pcr >> 17), p[8] = Byte(pcr >> 9), p[9] = Byte(pcr >> 1);
  p[10] = Byte(((pcr & 1) << 7) | 0x7E | 0x01), p[11] = 0x55;
  Byte* pes = p + 12;
  pes[0] = 0, pes[1] = 0, pes[2] = 1, pes[3] = 0xE0, pes[4] = 0, pes[5] = 0;
  pes[6] = 0x80, pes[7] = 0xC0, pes[8] = 10;
  put_pes_time(pes + 9, 0x3, pts);
  put_pes_time(pes + 14, 0x1, dts);
  return s;
}
}  // namespace

TEST(TsTimestamps, ShiftsPcrPtsAndDtsTogether) {
  struct Case {
    std::uint64_t pcr, pts, dts, shift;
  };
  const Case cases[] = {
      {126000, 129600, 126000, 1800000},           // one 20 s loop later
      {kWrap - 10, kWrap - 5, kWrap - 10, 100},    // past the 33-bit wrap
      {0x1ABCDEF01, 0x1ABCDEF02, 0x1ABCDEF00, 0},  // no shift leaves every bit alone
  };
  for (const auto& c : cases) {
    std::string segment =
        packet_with(c.pcr, c.pts, c.dts) + packet_with(c.pcr + 3600, c.pts + 3600, c.dts + 3600);
    const std::string before = segment;
    shift_ts_timestamps(segment, c.shift);
    for (int i = 0; i < 2; ++i) {
      const auto* p = reinterpret_cast<const Byte*>(segment.data()) + 188 * i;
      const std::uint64_t step = 3600u * i;
      EXPECT_EQ(pcr_base(p + 6), (c.pcr + step + c.shift) % kWrap);
      EXPECT_EQ(p[10] & 0x7F, 0x7F) << "reserved bits and extension high bit kept";
      EXPECT_EQ(p[11], 0x55) << "PCR extension kept";
      EXPECT_EQ(pes_time(p + 12 + 9), (c.pts + step + c.shift) % kWrap);
      EXPECT_EQ(pes_time(p + 12 + 14), (c.dts + step + c.shift) % kWrap);
      EXPECT_EQ(p[12 + 9] >> 4, 0x3) << "PTS prefix kept";
      EXPECT_EQ(p[12 + 14] >> 4, 0x1) << "DTS prefix kept";
    }
    if (c.shift == 0) {
      EXPECT_EQ(segment, before);
    }
  }
}

TEST(TsTimestamps, LeavesTablesPayloadAndStrayBytesAlone) {
  // A PAT-like packet (pointer field, table id 0), a continuation packet without unit start
  // that happens to hold 00 00 01, and a trailing partial packet.
  std::string pat(188, '\xff');
  pat[0] = 0x47, pat[1] = 0x40, pat[2] = 0x00, pat[3] = 0x10, pat[4] = 0x00, pat[5] = 0x00,
  pat[6] = char(0xB0);
  std::string cont(188, '\x00');
  cont[0] = 0x47, cont[1] = 0x01, cont[2] = 0x00, cont[3] = 0x11, cont[6] = 0x01,
  cont[7] = char(0xE0);
  std::string segment = pat + cont + std::string(50, '\x47');
  const std::string before = segment;
  shift_ts_timestamps(segment, 90000);
  EXPECT_EQ(segment, before);
}
