// ICoreWebView2EnvironmentOptions, written out by hand: the SDK's own helpers need WRL's
// runtime classes, which mingw-w64 lacks.
#include "shell/host/webview2_options.hpp"

#include <atomic>
#include <string>

namespace lumora::host::webview2 {

namespace {

// The runtime the SDK was built against (the SDK's CORE_WEBVIEW_TARGET_PRODUCT_VERSION).
constexpr wchar_t kTargetVersion[] = L"131.0.2903.40";

// Reference count shared by the COM classes below. Self is the concrete class, so the delete in
// release runs the right destructor although the COM interfaces declare no virtual one.
template <class Self>
class RefCounted {
 protected:
  ULONG add_ref() { return ++refs_; }
  ULONG release(Self* self) {
    // The result is kept in a local because another thread may drop the last reference right after
    // the decrement; reading refs_ again could touch a freed object.
    ULONG left = --refs_;
    if (left == 0) delete self;
    return left;
  }

 private:
  // Starts at 1: that reference belongs to whoever called new, who must adopt it with Attach
  // instead of adding another.
  std::atomic<ULONG> refs_{1};
};

// No custom scheme is registered: the app's pages are on a plain http origin
// (shell/host/app_uri.hpp).
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 RefCounted<EnvironmentOptions> {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(this); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return give(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    arguments_ = value ? value : L"";
    return S_OK;
  }
  // Unset is null, not "": the runtime then takes the system's language, which the page reads
  // as its own.
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    if (language_.empty()) {
      *value = nullptr;
      return S_OK;
    }
    return give(language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return give(target_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return S_OK;
  }

 private:
  static HRESULT give(const std::wstring& s, LPWSTR* out) {
    *out = hand_out(s);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  std::wstring arguments_;  // none: autoplay comes through PermissionRequested
  std::wstring language_;
  std::wstring target_ = kTargetVersion;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options() {
  ComPtr<ICoreWebView2EnvironmentOptions> out;
  out.Attach(static_cast<ICoreWebView2EnvironmentOptions*>(new EnvironmentOptions()));
  return out;
}

}  // namespace lumora::host::webview2
