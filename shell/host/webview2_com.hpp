#pragma once
// Small COM pieces for the WebView2 backend: a handler object for any of WebView2's one-method
// callback interfaces, and strings handed out or taken back through CoTaskMem.
#include <windows.h>

#include <objbase.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "WebView2.h"

namespace lumora::host::webview2 {

using Microsoft::WRL::ComPtr;

// The IID of each callback interface the backend implements: mingw has no __uuidof for the
// SDK's interfaces.
template <class I>
inline constexpr const IID* kHandlerIid = nullptr;
#define LUMORA_WEBVIEW2_HANDLER(I) \
  template <>                      \
  inline constexpr const IID* kHandlerIid<I> = &IID_##I;
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2BrowserProcessExitedEventHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2ContentLoadingEventHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2DocumentTitleChangedEventHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2DownloadStartingEventHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2NavigationCompletedEventHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2NavigationStartingEventHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2NewWindowRequestedEventHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2PermissionRequestedEventHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2ProcessFailedEventHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2ServerCertificateErrorDetectedEventHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2WebMessageReceivedEventHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2WebResourceRequestedEventHandler)
LUMORA_WEBVIEW2_HANDLER(ICoreWebView2WindowCloseRequestedEventHandler)
#undef LUMORA_WEBVIEW2_HANDLER

// Implements `I`, an interface whose only method is Invoke(Args...), with a function; the
// arguments are read off I::Invoke.
template <class I, class Invoke = decltype(&I::Invoke)>
class Handler;

template <class I, class... Args>
class Handler<I, HRESULT (STDMETHODCALLTYPE I::*)(Args...)> final : public I {
  static_assert(kHandlerIid<I> != nullptr, "the interface is missing from kHandlerIid's list");

 public:
  using Fn = std::function<HRESULT(Args...)>;
  static ComPtr<I> make(Fn fn) {
    ComPtr<I> out;
    out.Attach(new Handler(std::move(fn)));
    return out;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, *kHandlerIid<I>)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_ ? fn_(args...) : S_OK; }

 private:
  explicit Handler(Fn fn) : fn_(std::move(fn)) {}
  std::atomic<ULONG> refs_{1};
  Fn fn_;
};

// handler<ICoreWebView2NavigationCompletedEventHandler>([](ICoreWebView2*, ...Args*) {...})
template <class I>
ComPtr<I> handler(typename Handler<I>::Fn fn) {
  return Handler<I>::make(std::move(fn));
}

// Takes over a string WebView2 allocated with CoTaskMemAlloc.
inline std::wstring take(LPWSTR s) {
  std::wstring out = s ? s : L"";
  if (s) CoTaskMemFree(s);
  return out;
}

// A copy that WebView2 frees with CoTaskMemFree.
inline LPWSTR hand_out(const std::wstring& s) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
  if (out) std::copy(s.c_str(), s.c_str() + s.size() + 1, out);
  return out;
}

// "HRESULT 0x80070002: <system text>" for failures that end up in messages.
std::string describe(HRESULT hr);

}  // namespace lumora::host::webview2
