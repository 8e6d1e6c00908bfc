#pragma once
// libcurl's process-wide set-up, done once at start-up before any thread starts: left to
// itself libcurl does it lazily in whichever thread first makes a handle, which is not safe.
#include "shell/core/result.hpp"

namespace lumora::fetch {

Result<void> init_http_client();

}  // namespace lumora::fetch
