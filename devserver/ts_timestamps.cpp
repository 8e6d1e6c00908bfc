#include "ts_timestamps.hpp"

#include <cstddef>

namespace lumora::devserver {

namespace {
constexpr std::size_t kPacket = 188;
constexpr std::uint8_t kSync = 0x47;
constexpr std::uint64_t kWrap = std::uint64_t{1} << 33;

using Byte = unsigned char;

// PTS/DTS: 5 bytes, 33 bits in pieces of 3, 15 and 15 with marker bits; the top nibble of the
// first byte says which of the two it is and is kept.
void shift_pes_time(Byte* p, std::uint64_t ticks) {
  std::uint64_t v = (std::uint64_t(p[0] >> 1) & 0x07) << 30 | std::uint64_t(p[1]) << 22 |
                    std::uint64_t(p[2] >> 1) << 15 | std::uint64_t(p[3]) << 7 |
                    std::uint64_t(p[4] >> 1);
  v = (v + ticks) % kWrap;
  p[0] = Byte((p[0] & 0xF0) | ((v >> 29) & 0x0E) | 0x01);
  p[1] = Byte(v >> 22);
  p[2] = Byte(((v >> 14) & 0xFE) | 0x01);
  p[3] = Byte(v >> 7);
  p[4] = Byte(((v << 1) & 0xFE) | 0x01);
}

// PCR/OPCR: a 33-bit base, 6 reserved bits and a 9-bit extension; only the base moves.
void shift_clock_reference(Byte* p, std::uint64_t ticks) {
  std::uint64_t base = std::uint64_t(p[0]) << 25 | std::uint64_t(p[1]) << 17 |
                       std::uint64_t(p[2]) << 9 | std::uint64_t(p[3]) << 1 |
                       std::uint64_t(p[4] >> 7);
  base = (base + ticks) % kWrap;
  p[0] = Byte(base >> 25);
  p[1] = Byte(base >> 17);
  p[2] = Byte(base >> 9);
  p[3] = Byte(base >> 1);
  p[4] = Byte(((base & 1) << 7) | (p[4] & 0x7F));
}

void shift_packet(Byte* pkt, std::uint64_t ticks) {
  const bool unit_start = pkt[1] & 0x40;
  const int control = (pkt[3] >> 4) & 0x03;
  std::size_t payload = 4;
  if (control & 0x02) {  // adaptation field
    const std::size_t length = pkt[4];
    if (5 + length > kPacket) return;
    if (length >= 1) {
      const Byte flags = pkt[5];
      std::size_t at = 6;
      if ((flags & 0x10) && at + 6 <= 5 + length) shift_clock_reference(pkt + at, ticks), at += 6;
      if ((flags & 0x08) && at + 6 <= 5 + length) shift_clock_reference(pkt + at, ticks);
    }
    payload = 5 + length;
  }
  if (!(control & 0x01) || !unit_start || payload + 19 > kPacket) return;
  Byte* pes = pkt + payload;
  // Only PES packets start with 00 00 01; tables start with a pointer field and a table id.
  if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || pes[3] < 0xBC) return;
  const int times = pes[7] >> 6;  // 2: PTS, 3: PTS and DTS
  if (times & 0x02) shift_pes_time(pes + 9, ticks);
  if (times == 3) shift_pes_time(pes + 14, ticks);
}
}  // namespace

void shift_ts_timestamps(std::string& segment, std::uint64_t ticks_90khz) {
  ticks_90khz %= kWrap;
  if (ticks_90khz == 0) return;
  auto* bytes = reinterpret_cast<Byte*>(segment.data());
  for (std::size_t at = 0; at + kPacket <= segment.size(); at += kPacket)
    if (bytes[at] == kSync) shift_packet(bytes + at, ticks_90khz);
}

}  // namespace lumora::devserver
