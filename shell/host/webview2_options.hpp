#pragma once
// The environment's options: the app-local scheme registered as a secure origin with a host,
// and the browser arguments that match the GTK backend's settings.
#include <string>

#include "shell/host/webview2_com.hpp"

namespace lumora::host::webview2 {

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options();

}  // namespace lumora::host::webview2
