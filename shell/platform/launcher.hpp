#pragma once
// Handing a URL to the system's default handler for its scheme (browser, mail, telephony).
#include <string>

namespace lumora::platform {

// Opens `url` with the desktop's default handler in a normally shown window and returns at
// once: the handler's own success is not reported. Call on the main thread. The caller has
// already checked the URL against the opener's allow-list. Windows: ShellExecuteW "open"
// with SW_SHOWNORMAL; Linux: GIO's default handler for the scheme.
void open_with_default_handler(const std::string& url);

}  // namespace lumora::platform
