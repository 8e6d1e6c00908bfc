#pragma once
// Moves an MPEG-TS segment along the timeline: every PCR, PTS and DTS it carries is shifted by
// the same number of 90 kHz ticks (modulo 2^33, as the clocks wrap). The stand-in uses it to
// loop its clip as one unbroken broadcast instead of restarting the clock at every loop.
#include <cstdint>
#include <string>

namespace lumora::devserver {

void shift_ts_timestamps(std::string& segment, std::uint64_t ticks_90khz);

}  // namespace lumora::devserver
