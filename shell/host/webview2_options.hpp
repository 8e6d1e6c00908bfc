#pragma once
// The environment's options: the app-local scheme registered as a secure origin with a host,
// and the browser arguments that match the GTK backend's settings.
#include <string>

#include "shell/host/webview2_com.hpp"

namespace lumora::host::webview2 {

// `extra_arguments`: more browser arguments, space-separated (a development build's trust).
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    const std::wstring& extra_arguments);

}  // namespace lumora::host::webview2
