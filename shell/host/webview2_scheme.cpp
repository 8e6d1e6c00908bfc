// The app-local origin lumora://app/ on WebView2: requests to it are answered from the
// compiled-in files through WebResourceRequested.
#include <windows.h>

#include <shlwapi.h>

#include <cstring>

#include "shell/host/webview2_host.hpp"
#include "shell/platform/windows/wide.hpp"

namespace lumora::host {

using platform::windows::narrow;
using platform::windows::wide;
using webview2::ComPtr;
using webview2::Handler;

namespace {

// The path of an app-local URI ("/index.html"), or nothing when the URI names another host.
bool app_path(const std::string& uri, std::string& path) {
  // The prefix is compared byte for byte at the very start of the URI, so a URI with another
  // scheme or host leaves path untouched.
  std::string expected = std::string(kAppScheme) + "://" + kAppHost;
  if (uri.compare(0, expected.size(), expected) != 0) return false;
  std::string rest = uri.substr(expected.size());
  if (!rest.empty() && std::strchr("/?#", rest.front()) == nullptr) return false;
  // "/index.html?v=1#top" becomes "/index.html"; without a query or fragment the whole rest is
  // kept.
  path = rest.substr(0, rest.find_first_of("?#"));
  return true;
}

}  // namespace

// WebView2 raises the event only for URIs matching an added filter, so both calls are needed. The
// handler captures this, so the host must outlive the view's use of it.
void WebView2Host::install_scheme(WebView2Win* win) {
  std::wstring filter = wide(std::string(kAppScheme) + "://" + kAppHost + "/*");
  win->view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  EventRegistrationToken token;
  win->view->add_WebResourceRequested(
      Handler<ICoreWebView2WebResourceRequestedEventHandler,
              IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2WebResourceRequestedEventArgs*>::
          make([this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            if (FAILED(args->get_Request(&request))) return S_OK;
            LPWSTR raw = nullptr;
            request->get_Uri(&raw);
            std::string uri = narrow(webview2::take(raw));
            std::string path;
            if (!app_path(uri, path)) return S_OK;  // not ours: the engine goes on with it

            // These defaults stand as a 404 with an empty body when no on_scheme_request is set; a
            // failed lookup keeps them too, but sends its error text as the body.
            int status = 404;
            std::string reason = "Not Found", type = "text/plain; charset=utf-8", body;
            if (on_scheme_request) {
              Result<SchemeResponse> file = on_scheme_request(path);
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
            // Attach takes over the reference the new stream comes with; an assignment would add a
            // second one and leak the stream.
            stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()),
                                            static_cast<UINT>(body.size())));
            // The length counts the bytes of body, so it has to be taken after body has its final
            // content.
            std::wstring headers = wide("Content-Type: " + type +
                                        "\r\nContent-Length: " + std::to_string(body.size()));
            ComPtr<ICoreWebView2WebResourceResponse> response;
            if (SUCCEEDED(env_->CreateWebResourceResponse(
                    stream.Get(), status, wide(reason).c_str(), headers.c_str(), &response))) {
              args->put_Response(response.Get());
            }
            return S_OK;
          }).Get(),
      &token);
}

}  // namespace lumora::host
