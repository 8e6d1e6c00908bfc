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

// Implements `I` (an interface whose only method is Invoke(Args...)) with a function.
template <class I, const IID& Iid, class... Args>
class Handler final : public I {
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
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Iid)) {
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
