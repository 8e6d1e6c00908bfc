#pragma once
// What a member reads in the dialog when the program cannot start: one language, the
// system's of the three the page speaks, and for a missing WebView2 Runtime the fix with
// Microsoft's download page. The error stream keeps the one line as it stands.
#include <string>
#include <string_view>

namespace lumora::platform {

// The description the WebView2 backend gives when no runtime is installed.
inline constexpr std::string_view kMissingWebView2Runtime =
    "the Microsoft Edge WebView2 Runtime is not installed";
// Microsoft's page for the runtime's Evergreen installer.
inline constexpr std::string_view kWebView2DownloadPage =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

struct StartupMessage {
  std::string text;
  bool offers_download = false;  // the dialog asks whether to open kWebView2DownloadPage
};

// `line` is the start-up's error line; `language` "pt", "es" or anything else for English.
StartupMessage startup_message(std::string_view line, std::string_view language);

}  // namespace lumora::platform
