// The app-local origin http://lumora.localhost/ on WebView2: every request to it, from any
// context, is answered from the compiled-in files through WebResourceRequested, so none
// reaches the network. Same-origin requests need no access headers; no other origin gets any.
#include <windows.h>

#include <shlwapi.h>

#include "shell/host/webview2_host.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora::host {

using platform::windows::narrow;
using platform::windows::wide;
using webview2::ComPtr;
using webview2::handler;

void WebView2Host::install_scheme(WebView2Win* win) {
  std::wstring filter = wide(std::string(kAppScheme) + "://" + kAppHost + "/*");
  win->view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  EventRegistrationToken token;
  win->view->add_WebResourceRequested(
      handler<ICoreWebView2WebResourceRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            if (FAILED(args->get_Request(&request))) return S_OK;
            LPWSTR raw = nullptr;
            request->get_Uri(&raw);
            std::string uri = narrow(webview2::take(raw));
            if (!is_app_uri(uri)) return S_OK;  // not ours: the engine goes on with it

            int status = 404;
            std::string reason = "Not Found", type = "text/plain; charset=utf-8", body;
            if (on_scheme_request) {
              Result<SchemeResponse> file = on_scheme_request(app_path(uri));
              if (file) {
                status = 200;
                reason = "OK";
                type = file->content_type;
                body = std::move(file->body);
              } else {
                body = file.error();
              }
            }
            ComPtr<IStream> stream;
            stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()),
                                            static_cast<UINT>(body.size())));
            std::wstring headers = wide("Content-Type: " + type +
                                        "\r\nContent-Length: " + std::to_string(body.size()));
            ComPtr<ICoreWebView2WebResourceResponse> response;
            if (SUCCEEDED(env_->CreateWebResourceResponse(
                    stream.Get(), status, wide(reason).c_str(), headers.c_str(), &response))) {
              args->put_Response(response.Get());
            }
            return S_OK;
          })
          .Get(),
      &token);
}

}  // namespace lumora::host
