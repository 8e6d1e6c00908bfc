#pragma once
// A followed redirect leads only where a first URL could (the engine's hop check), checked
// twice: when a redirect's head names its target, so that a refused host is never contacted;
// and just before each request leaves, whatever libcurl made of the Location.
#include <string_view>

namespace lumora::fetch {

class Transfer;

// The redirect in the head just received, to `location`; false (and the reason kept in the
// transfer) when it must not be followed.
bool redirect_allowed(Transfer& t, std::string_view location);

// The URL libcurl is about to send to; false (and the reason kept) when it must not.
bool hop_allowed_now(Transfer& t);

}  // namespace lumora::fetch
