// How many threads a media decoder of the web process gets. WebKit gives libav's video
// decoders two (frame threading): each extra thread holds its own copy of the decoder's context
// and frames (about 1.8 MiB a player at 160p) and adds wake-ups, for pictures one thread
// decodes many times faster than they play.
#pragma once

#include <optional>
#include <string_view>

namespace lumora::media {

// The thread count to give a decoder made by the factory `factory_name`, or none to leave
// the engine's choice.
std::optional<int> decoder_threads(std::string_view factory_name);

}  // namespace lumora::media
