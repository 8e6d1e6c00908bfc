// The environment options as the loader reads them, custom schemes included.
#include "standin.hpp"

namespace standin {

// Flattens an environment options object into one line of text that a test can compare, and copies
// its custom schemes into state().schemes on the way. The three plain text options come first,
// then one scheme entry per registration if the object supports them. Strings, arrays and
// interfaces received from the object are released here once copied.
std::string read_options(ICoreWebView2EnvironmentOptions* options) {
  // Clearing comes before the null check, so schemes from an earlier call do not linger even when
  // there are no options.
  state().schemes.clear();
  if (!options) return "options=<null>";
  std::string out;
  auto text = [&](const char* name,
                  HRESULT(STDMETHODCALLTYPE * get)(ICoreWebView2EnvironmentOptions*, LPWSTR*)) {
    LPWSTR value = nullptr;
    HRESULT hr = get(options, &value);
    // Keeps three cases apart: a failed getter gives <failed>, a null string <null>, and an empty
    // string a pair of quotes.
    out += std::string(" ") + name + "=" +
           (FAILED(hr) ? "<failed>"
            : value    ? "\"" + narrow(value) + "\""
                       : "<null>");
    if (value) CoTaskMemFree(value);
  };
  text("arguments", options->lpVtbl->get_AdditionalBrowserArguments);
  text("language", options->lpVtbl->get_Language);
  text("target", options->lpVtbl->get_TargetCompatibleBrowserVersion);
  ICoreWebView2EnvironmentOptions4* with_schemes = nullptr;
  // An object without this interface is not an error; the text then ends after the target option.
  if (SUCCEEDED(options->lpVtbl->QueryInterface(options, IID_ICoreWebView2EnvironmentOptions4,
                                                reinterpret_cast<void**>(&with_schemes)))) {
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** list = nullptr;
    if (SUCCEEDED(
            with_schemes->lpVtbl->GetCustomSchemeRegistrations(with_schemes, &count, &list))) {
      for (UINT32 i = 0; i < count; ++i) {
        ICoreWebView2CustomSchemeRegistration* r = list[i];
        LPWSTR name = nullptr;
        BOOL secure = FALSE, authority = FALSE;
        UINT32 origins = 0;
        LPWSTR* origin_list = nullptr;
        r->lpVtbl->get_SchemeName(r, &name);
        r->lpVtbl->get_TreatAsSecure(r, &secure);
        r->lpVtbl->get_HasAuthorityComponent(r, &authority);
        r->lpVtbl->GetAllowedOrigins(r, &origins, &origin_list);
        // A secure scheme named app with no authority and two origins adds "
        // scheme=app,secure,origins=2".
        out += " scheme=" + narrow(name) + (secure ? ",secure" : "") +
               (authority ? ",authority" : "") + ",origins=" + std::to_string(origins);
        Scheme scheme{narrow(name), {}};
        // The origins must be copied here, since the loop further down frees the strings.
        for (UINT32 k = 0; k < origins; ++k) scheme.allowed_origins.push_back(origin_list[k]);
        state().schemes.push_back(scheme);
        if (name) CoTaskMemFree(name);
        for (UINT32 k = 0; k < origins; ++k) CoTaskMemFree(origin_list[k]);
        if (origin_list) CoTaskMemFree(origin_list);
        r->lpVtbl->Release(r);
      }
      if (list) CoTaskMemFree(list);
    }
    with_schemes->lpVtbl->Release(with_schemes);
  }
  // Each piece was added with a space in front, so the first character is dropped.
  return out.empty() ? out : out.substr(1);
}

}  // namespace standin
