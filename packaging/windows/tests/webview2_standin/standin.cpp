// A stand-in for the WebView2 runtime and its loader, built as WebView2Loader.dll for the
// Windows test programs only (never shipped). It answers the COM calls the backend makes with
// scripted objects, records each call as a line of text, runs a navigation the way the runtime
// orders its events, and fires the runtime's events when a test asks (standin_control.hpp).
// It shows the backend's choreography: the order of calls, the thread they come from, windows,
// policy, bridge and errors. It renders nothing and runs no script.
//
// The objects are written against the SDK's C interfaces: every method of an interface's
// vtable starts as a stub that records "<interface> method <n> is not in the stand-in", and the
// methods the backend uses are filled in by name.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>

#include <objidl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwctype>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "WebView2.h"

namespace {

// ---- text -----------------------------------------------------------------------------------

std::string narrow(const wchar_t* w) {
  if (!w) return "<null>";
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(const char* s) {
  if (!s) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  return out;
}

LPWSTR hand_out(const std::wstring& s) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
  std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
  return out;
}

// "lumora://app/*": '*' stands for any text.
bool matches(const std::wstring& pattern, const std::wstring& text) {
  auto star = pattern.find(L'*');
  if (star == std::wstring::npos) return pattern == text;
  return text.compare(0, star, pattern, 0, star) == 0;
}

// ---- the record and the runtime's own thread --------------------------------------------------

struct View;

struct Settings {
  std::string version = "131.0.2903.40";
  int interfaces = 14;
  std::string script_failure;
  HRESULT controller_failure = S_OK;
  bool navigations_stall = false;  // the page never finishes leaving (a hung renderer)
  // How long a failed browser process takes until its last process has gone and the user data
  // folder is free again (BrowserProcessExited).
  UINT browser_exit_ms = 300;
  // The next environments made fail with this, however many are left.
  HRESULT environment_failure = S_OK;
  int environment_failures = 0;
};

// A custom scheme as the environment's options registered it.
struct Scheme {
  std::string name;
  std::vector<std::wstring> allowed_origins;  // patterns with '*' and '?'
};

struct State {
  Settings settings;
  std::vector<Scheme> schemes;
  std::vector<std::string> calls;
  std::vector<View*> views;  // by creation order; kept alive for the test's questions
  int environments = 0;
  DWORD ui_thread = 0;
  HWND later_window = nullptr;
  std::deque<std::function<void()>> later;
  int in_event = 0;  // depth of event handlers running now
  std::string answer;
  // User data folders a browser process that failed still holds, until it has fully exited.
  std::set<std::wstring> held_folders;
  std::map<UINT_PTR, std::function<void()>> timers;
  UINT_PTR next_timer = 1;
};

State& state() {
  static State s;
  return s;
}

void record(const std::string& line) {
  State& s = state();
  if (s.ui_thread && GetCurrentThreadId() != s.ui_thread) {
    s.calls.push_back("WRONG THREAD: " + line);
  } else {
    s.calls.push_back(line);
  }
}

constexpr UINT kRunLater = WM_APP + 7;

LRESULT CALLBACK later_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    KillTimer(hwnd, wp);
    auto found = state().timers.find(wp);
    if (found == state().timers.end()) return 0;
    auto fn = std::move(found->second);
    state().timers.erase(found);
    fn();
    return 0;
  }
  if (msg != kRunLater) return DefWindowProcW(hwnd, msg, wp, lp);
  State& s = state();
  if (!s.later.empty()) {
    auto fn = std::move(s.later.front());
    s.later.pop_front();
    fn();
  }
  return 0;
}

// The runtime answers asynchronously on the thread that asked, through its message loop.
void later(std::function<void()> fn) {
  State& s = state();
  if (!s.later_window) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = later_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"WebView2StandinLater";
    RegisterClassW(&wc);
    s.later_window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     wc.hInstance, nullptr);
  }
  s.later.push_back(std::move(fn));
  PostMessageW(s.later_window, kRunLater, 0, 0);
}

// What the runtime does some time from now, on the same thread.
void after(UINT ms, std::function<void()> fn) {
  later([] {});  // makes the window
  State& s = state();
  UINT_PTR id = s.next_timer++;
  s.timers[id] = std::move(fn);
  SetTimer(s.later_window, id, ms, nullptr);
}

// ---- objects ----------------------------------------------------------------------------------

struct Object {
  const void* vtbl = nullptr;
  const char* kind = "";
  ULONG refs = 1;
  std::vector<const IID*> iids;
  void (*destroy)(Object*) = nullptr;
};

template <class T>
Object* obj(T* self) {
  return reinterpret_cast<Object*>(self);
}

template <class O, class T>
O* as(T* self) {
  return static_cast<O*>(reinterpret_cast<Object*>(self));
}

template <class O>
O* make(const void* vtbl, const char* kind) {
  O* o = new O();
  o->vtbl = vtbl;
  o->kind = kind;
  o->destroy = [](Object* self) { delete static_cast<O*>(self); };
  return o;
}

void add_ref(Object* o) {
  if (o) ++o->refs;
}
void release(Object* o) {
  if (o && --o->refs == 0) o->destroy(o);
}

template <std::size_t N>
HRESULT STDMETHODCALLTYPE missing(void* self) {
  record(std::string(obj(self)->kind) + " method " + std::to_string(N) + " is not in the stand-in");
  return E_NOTIMPL;
}

template <class Vtbl, std::size_t... I>
void fill_missing(Vtbl& vt, std::index_sequence<I...>) {
  using Fn = HRESULT(STDMETHODCALLTYPE*)(void*);
  static_assert(sizeof(Vtbl) == sizeof(Fn) * sizeof...(I));
  Fn fns[] = {&missing<I>...};
  std::memcpy(&vt, fns, sizeof vt);
}

// A vtable whose every method is a recording stub, with IUnknown filled in.
template <class Vtbl>
Vtbl base_vtbl() {
  Vtbl vt;
  fill_missing(vt, std::make_index_sequence<sizeof(Vtbl) / sizeof(void*)>{});
  vt.QueryInterface = [](auto* self, REFIID riid, void** out) -> HRESULT {
    if (!out) return E_POINTER;
    Object* o = obj(self);
    bool known = IsEqualIID(riid, IID_IUnknown);
    for (const IID* iid : o->iids) known = known || IsEqualIID(riid, *iid);
    if (!known) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = self;
    ++o->refs;
    return S_OK;
  };
  vt.AddRef = [](auto* self) -> ULONG { return ++obj(self)->refs; };
  vt.Release = [](auto* self) -> ULONG {
    Object* o = obj(self);
    ULONG left = --o->refs;
    if (left == 0) o->destroy(o);
    return left;
  };
  return vt;
}

// Every event handler and completion handler of WebView2 is IUnknown plus one Invoke with two
// arguments.
struct HandlerVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(void*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(void*);
  ULONG(STDMETHODCALLTYPE* Release)(void*);
  HRESULT(STDMETHODCALLTYPE* Invoke)(void*, void*, void*);
};
struct Handler {
  const HandlerVtbl* lpVtbl;
};
struct CompletionVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(void*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(void*);
  ULONG(STDMETHODCALLTYPE* Release)(void*);
  HRESULT(STDMETHODCALLTYPE* Invoke)(void*, HRESULT, const void*);
};
struct Completion {
  const CompletionVtbl* lpVtbl;
};

// Calls a completion handler later, as the runtime does, and lets it go. `first` runs just
// before the handler (what the runtime has done by then), `after` once it has returned.
template <class H>
void complete_later(H* handler, HRESULT hr, std::function<const void*()> value,
                    std::function<void()> after = nullptr, std::function<void()> first = nullptr) {
  if (!handler) return;
  auto* c = reinterpret_cast<Completion*>(handler);
  c->lpVtbl->AddRef(c);
  later([c, hr, value, after, first] {
    if (first) first();
    c->lpVtbl->Invoke(c, hr, value ? value() : nullptr);
    c->lpVtbl->Release(c);
    if (after) after();
  });
}

// ---- environment options, as the loader reads them --------------------------------------------

std::string read_options(ICoreWebView2EnvironmentOptions* options) {
  state().schemes.clear();
  if (!options) return "options=<null>";
  std::string out;
  auto text = [&](const char* name,
                  HRESULT(STDMETHODCALLTYPE * get)(ICoreWebView2EnvironmentOptions*, LPWSTR*)) {
    LPWSTR value = nullptr;
    HRESULT hr = get(options, &value);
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
        out += " scheme=" + narrow(name) + (secure ? ",secure" : "") +
               (authority ? ",authority" : "") + ",origins=" + std::to_string(origins);
        Scheme scheme{narrow(name), {}};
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
  return out.empty() ? out : out.substr(1);
}

// ---- event arguments ------------------------------------------------------------------------

struct Args;

struct Request : Object {
  std::wstring uri;
  std::wstring method = L"GET";
  std::wstring origin;  // the Origin header, when the request carries one
};

struct Response : Object {
  IStream* content = nullptr;
  int status = 0;
  std::wstring reason, headers;
  ~Response() {
    if (content) IStream_Release(content);
  }
  std::string body() const {
    std::string out;
    if (!content) return out;
    LARGE_INTEGER zero{};
    IStream_Seek(content, zero, STREAM_SEEK_SET, nullptr);
    char buffer[4096];
    ULONG n = 0;
    while (SUCCEEDED(IStream_Read(content, buffer, sizeof buffer, &n)) && n > 0)
      out.append(buffer, n);
    return out;
  }
};

struct Certificate : Object {
  std::wstring pem;
};

struct Deferral : Object {
  std::string event;
};

struct Args : Object {
  std::string event;
  std::wstring uri, source, message;
  bool message_is_text = true;
  BOOL user = FALSE, cancel = FALSE, handled = FALSE, success = TRUE;
  COREWEBVIEW2_WEB_ERROR_STATUS error = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  UINT64 navigation = 0;
  COREWEBVIEW2_PROCESS_FAILED_KIND failure =
      COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason = COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED;
  int exit_code = 0;
  std::vector<std::wstring> frames;  // the sources of the frames the failed process rendered
  COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND exit_kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL;
  COREWEBVIEW2_PERMISSION_KIND permission = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action =
      COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
  Request* request = nullptr;
  Response* response = nullptr;
  Certificate* certificate = nullptr;
  Object* new_window = nullptr;
  int deferrals = 0;
  ~Args() {
    release(request);
    release(response);
    release(certificate);
    release(new_window);
  }
};

template <class T>
Args* args(T* self) {
  return as<Args>(self);
}

const void* deferral_vtbl() {
  static const ICoreWebView2DeferralVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2DeferralVtbl>();
    v.Complete = [](ICoreWebView2Deferral* self) -> HRESULT {
      record(as<Deferral>(self)->event + ": deferral completed");
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

template <class T>
HRESULT give_deferral(T* self, ICoreWebView2Deferral** out) {
  Args* a = args(self);
  ++a->deferrals;
  auto* d = make<Deferral>(deferral_vtbl(), "ICoreWebView2Deferral");
  d->iids = {&IID_ICoreWebView2Deferral};
  d->event = a->event;
  record(a->event + ": GetDeferral");
  *out = reinterpret_cast<ICoreWebView2Deferral*>(d);
  return S_OK;
}

const void* request_vtbl() {
  static const ICoreWebView2WebResourceRequestVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2WebResourceRequestVtbl>();
    v.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* out) -> HRESULT {
      *out = hand_out(as<Request>(self)->uri);
      return S_OK;
    };
    v.get_Method = [](ICoreWebView2WebResourceRequest* self, LPWSTR* out) -> HRESULT {
      *out = hand_out(as<Request>(self)->method);
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

const void* response_vtbl() {
  static const ICoreWebView2WebResourceResponseVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2WebResourceResponseVtbl>();
    v.get_StatusCode = [](ICoreWebView2WebResourceResponse* self, int* out) -> HRESULT {
      *out = as<Response>(self)->status;
      return S_OK;
    };
    v.get_ReasonPhrase = [](ICoreWebView2WebResourceResponse* self, LPWSTR* out) -> HRESULT {
      *out = hand_out(as<Response>(self)->reason);
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

const void* certificate_vtbl() {
  static const ICoreWebView2CertificateVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2CertificateVtbl>();
    v.ToPemEncoding = [](ICoreWebView2Certificate* self, LPWSTR* out) -> HRESULT {
      *out = hand_out(as<Certificate>(self)->pem);
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

// Properties several argument interfaces share, written once.
template <class Vtbl>
void uri_and_gesture(Vtbl& v) {
  v.get_Uri = [](auto* self, LPWSTR* out) -> HRESULT {
    *out = hand_out(args(self)->uri);
    return S_OK;
  };
  v.get_IsUserInitiated = [](auto* self, BOOL* out) -> HRESULT {
    *out = args(self)->user;
    return S_OK;
  };
}

const void* navigation_starting_vtbl() {
  static const ICoreWebView2NavigationStartingEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2NavigationStartingEventArgsVtbl>();
    uri_and_gesture(v);
    v.get_IsRedirected = [](ICoreWebView2NavigationStartingEventArgs*, BOOL* out) -> HRESULT {
      *out = FALSE;
      return S_OK;
    };
    v.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* out) -> HRESULT {
      *out = args(self)->cancel;
      return S_OK;
    };
    v.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL value) -> HRESULT {
      args(self)->cancel = value;
      return S_OK;
    };
    v.get_NavigationId = [](ICoreWebView2NavigationStartingEventArgs* self,
                            UINT64* out) -> HRESULT {
      *out = args(self)->navigation;
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

const void* navigation_completed_vtbl() {
  static const ICoreWebView2NavigationCompletedEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2NavigationCompletedEventArgsVtbl>();
    v.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs* self, BOOL* out) -> HRESULT {
      *out = args(self)->success;
      return S_OK;
    };
    v.get_WebErrorStatus = [](ICoreWebView2NavigationCompletedEventArgs* self,
                              COREWEBVIEW2_WEB_ERROR_STATUS* out) -> HRESULT {
      *out = args(self)->error;
      return S_OK;
    };
    v.get_NavigationId = [](ICoreWebView2NavigationCompletedEventArgs* self,
                            UINT64* out) -> HRESULT {
      *out = args(self)->navigation;
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

const void* content_loading_vtbl() {
  static const ICoreWebView2ContentLoadingEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2ContentLoadingEventArgsVtbl>();
    v.get_IsErrorPage = [](ICoreWebView2ContentLoadingEventArgs*, BOOL* out) -> HRESULT {
      *out = FALSE;
      return S_OK;
    };
    v.get_NavigationId = [](ICoreWebView2ContentLoadingEventArgs* self, UINT64* out) -> HRESULT {
      *out = args(self)->navigation;
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

const void* resource_requested_vtbl() {
  static const ICoreWebView2WebResourceRequestedEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
    v.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                       ICoreWebView2WebResourceRequest** out) -> HRESULT {
      Request* r = args(self)->request;
      add_ref(r);
      *out = reinterpret_cast<ICoreWebView2WebResourceRequest*>(r);
      return S_OK;
    };
    v.get_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                        ICoreWebView2WebResourceResponse** out) -> HRESULT {
      Response* r = args(self)->response;
      add_ref(r);
      *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(r);
      return S_OK;
    };
    v.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                        ICoreWebView2WebResourceResponse* value) -> HRESULT {
      Args* a = args(self);
      release(a->response);
      a->response = reinterpret_cast<Response*>(value);
      add_ref(a->response);
      return S_OK;
    };
    v.GetDeferral = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                       ICoreWebView2Deferral** out) -> HRESULT { return give_deferral(self, out); };
    v.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs*,
                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) -> HRESULT {
      *out = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

const void* message_received_vtbl() {
  static const ICoreWebView2WebMessageReceivedEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
    v.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) -> HRESULT {
      *out = hand_out(args(self)->source);
      return S_OK;
    };
    v.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* self,
                                LPWSTR* out) -> HRESULT {
      Args* a = args(self);
      *out = hand_out(a->message_is_text ? L"\"" + a->message + L"\"" : a->message);
      return S_OK;
    };
    v.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs* self,
                                    LPWSTR* out) -> HRESULT {
      Args* a = args(self);
      if (!a->message_is_text) {
        *out = nullptr;
        return E_INVALIDARG;
      }
      *out = hand_out(a->message);
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

const void* new_window_vtbl() {
  static const ICoreWebView2NewWindowRequestedEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2NewWindowRequestedEventArgsVtbl>();
    uri_and_gesture(v);
    v.put_NewWindow = [](ICoreWebView2NewWindowRequestedEventArgs* self,
                         ICoreWebView2* value) -> HRESULT {
      Args* a = args(self);
      release(a->new_window);
      a->new_window = obj(value);
      add_ref(a->new_window);
      return S_OK;
    };
    v.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL value) -> HRESULT {
      args(self)->handled = value;
      return S_OK;
    };
    v.get_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* out) -> HRESULT {
      *out = args(self)->handled;
      return S_OK;
    };
    v.GetDeferral = [](ICoreWebView2NewWindowRequestedEventArgs* self,
                       ICoreWebView2Deferral** out) -> HRESULT { return give_deferral(self, out); };
    return v;
  }();
  return &vt;
}

const void* download_vtbl() {
  static const ICoreWebView2DownloadStartingEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2DownloadStartingEventArgsVtbl>();
    v.get_Cancel = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL* out) -> HRESULT {
      *out = args(self)->cancel;
      return S_OK;
    };
    v.put_Cancel = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL value) -> HRESULT {
      args(self)->cancel = value;
      return S_OK;
    };
    v.get_Handled = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL* out) -> HRESULT {
      *out = args(self)->handled;
      return S_OK;
    };
    v.put_Handled = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL value) -> HRESULT {
      args(self)->handled = value;
      return S_OK;
    };
    v.GetDeferral = [](ICoreWebView2DownloadStartingEventArgs* self,
                       ICoreWebView2Deferral** out) -> HRESULT { return give_deferral(self, out); };
    return v;
  }();
  return &vt;
}

const void* permission_vtbl() {
  static const ICoreWebView2PermissionRequestedEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2PermissionRequestedEventArgsVtbl>();
    uri_and_gesture(v);
    v.get_PermissionKind = [](ICoreWebView2PermissionRequestedEventArgs* self,
                              COREWEBVIEW2_PERMISSION_KIND* out) -> HRESULT {
      *out = args(self)->permission;
      return S_OK;
    };
    v.get_State = [](ICoreWebView2PermissionRequestedEventArgs* self,
                     COREWEBVIEW2_PERMISSION_STATE* out) -> HRESULT {
      *out = args(self)->state;
      return S_OK;
    };
    v.put_State = [](ICoreWebView2PermissionRequestedEventArgs* self,
                     COREWEBVIEW2_PERMISSION_STATE value) -> HRESULT {
      args(self)->state = value;
      return S_OK;
    };
    v.GetDeferral = [](ICoreWebView2PermissionRequestedEventArgs* self,
                       ICoreWebView2Deferral** out) -> HRESULT { return give_deferral(self, out); };
    return v;
  }();
  return &vt;
}

// The frames a failed render process took with it, as ICoreWebView2FrameInfoCollection.
struct FrameInfo : Object {
  std::wstring source;
};
struct FrameList : Object {
  std::vector<std::wstring> sources;
  std::size_t at = 0;  // an iterator's position
};

const void* frame_info_vtbl() {
  static const ICoreWebView2FrameInfoVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2FrameInfoVtbl>();
    v.get_Name = [](ICoreWebView2FrameInfo*, LPWSTR* out) -> HRESULT {
      *out = hand_out(L"");
      return S_OK;
    };
    v.get_Source = [](ICoreWebView2FrameInfo* self, LPWSTR* out) -> HRESULT {
      *out = hand_out(as<FrameInfo>(self)->source);
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

const void* frame_iterator_vtbl() {
  static const ICoreWebView2FrameInfoCollectionIteratorVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2FrameInfoCollectionIteratorVtbl>();
    v.get_HasCurrent = [](ICoreWebView2FrameInfoCollectionIterator* self, BOOL* out) -> HRESULT {
      FrameList* l = as<FrameList>(self);
      *out = l->at < l->sources.size();
      return S_OK;
    };
    v.GetCurrent = [](ICoreWebView2FrameInfoCollectionIterator* self,
                      ICoreWebView2FrameInfo** out) -> HRESULT {
      FrameList* l = as<FrameList>(self);
      if (l->at >= l->sources.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
      auto* f = make<FrameInfo>(frame_info_vtbl(), "ICoreWebView2FrameInfo");
      f->iids = {&IID_ICoreWebView2FrameInfo};
      f->source = l->sources[l->at];
      *out = reinterpret_cast<ICoreWebView2FrameInfo*>(f);
      return S_OK;
    };
    v.MoveNext = [](ICoreWebView2FrameInfoCollectionIterator* self, BOOL* out) -> HRESULT {
      FrameList* l = as<FrameList>(self);
      if (l->at < l->sources.size()) ++l->at;
      *out = l->at < l->sources.size();
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

const void* frame_collection_vtbl() {
  static const ICoreWebView2FrameInfoCollectionVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2FrameInfoCollectionVtbl>();
    v.GetIterator = [](ICoreWebView2FrameInfoCollection* self,
                       ICoreWebView2FrameInfoCollectionIterator** out) -> HRESULT {
      auto* it = make<FrameList>(frame_iterator_vtbl(), "ICoreWebView2FrameInfoCollectionIterator");
      it->iids = {&IID_ICoreWebView2FrameInfoCollectionIterator};
      it->sources = as<FrameList>(self)->sources;
      *out = reinterpret_cast<ICoreWebView2FrameInfoCollectionIterator*>(it);
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

// ProcessFailed's arguments as Microsoft's reference describes them per kind: the frames only
// for a frame's render process (empty for every other kind, the main frame's included), an
// exit code of 1 for the browser process and STILL_ACTIVE for a render process that only stopped
// answering.
const void* process_failed_vtbl() {
  static const ICoreWebView2ProcessFailedEventArgs2Vtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2ProcessFailedEventArgs2Vtbl>();
    v.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs2* self,
                                 COREWEBVIEW2_PROCESS_FAILED_KIND* out) -> HRESULT {
      *out = args(self)->failure;
      return S_OK;
    };
    v.get_Reason = [](ICoreWebView2ProcessFailedEventArgs2* self,
                      COREWEBVIEW2_PROCESS_FAILED_REASON* out) -> HRESULT {
      *out = args(self)->reason;
      return S_OK;
    };
    v.get_ExitCode = [](ICoreWebView2ProcessFailedEventArgs2* self, int* out) -> HRESULT {
      *out = args(self)->exit_code;
      return S_OK;
    };
    v.get_ProcessDescription = [](ICoreWebView2ProcessFailedEventArgs2*, LPWSTR* out) -> HRESULT {
      *out = hand_out(L"");  // named for utility and plugin processes only
      return S_OK;
    };
    v.get_FrameInfosForFailedProcess = [](ICoreWebView2ProcessFailedEventArgs2* self,
                                          ICoreWebView2FrameInfoCollection** out) -> HRESULT {
      auto* list = make<FrameList>(frame_collection_vtbl(), "ICoreWebView2FrameInfoCollection");
      list->iids = {&IID_ICoreWebView2FrameInfoCollection};
      list->sources = args(self)->frames;
      *out = reinterpret_cast<ICoreWebView2FrameInfoCollection*>(list);
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

const void* browser_exited_vtbl() {
  static const ICoreWebView2BrowserProcessExitedEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2BrowserProcessExitedEventArgsVtbl>();
    v.get_BrowserProcessExitKind = [](ICoreWebView2BrowserProcessExitedEventArgs* self,
                                      COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* out) -> HRESULT {
      *out = args(self)->exit_kind;
      return S_OK;
    };
    v.get_BrowserProcessId = [](ICoreWebView2BrowserProcessExitedEventArgs*,
                                UINT32* out) -> HRESULT {
      *out = 4242;
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

const void* certificate_error_vtbl() {
  static const ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl>();
    v.get_ErrorStatus = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs*,
                           COREWEBVIEW2_WEB_ERROR_STATUS* out) -> HRESULT {
      *out = COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
      return S_OK;
    };
    v.get_RequestUri = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                          LPWSTR* out) -> HRESULT {
      *out = hand_out(args(self)->uri);
      return S_OK;
    };
    v.get_ServerCertificate = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                                 ICoreWebView2Certificate** out) -> HRESULT {
      Certificate* c = args(self)->certificate;
      add_ref(c);
      *out = reinterpret_cast<ICoreWebView2Certificate*>(c);
      return S_OK;
    };
    v.get_Action = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                      COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* out) -> HRESULT {
      *out = args(self)->action;
      return S_OK;
    };
    v.put_Action = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                      COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION value) -> HRESULT {
      args(self)->action = value;
      return S_OK;
    };
    v.GetDeferral = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                       ICoreWebView2Deferral** out) -> HRESULT { return give_deferral(self, out); };
    return v;
  }();
  return &vt;
}

Args* make_args(const void* vtbl, const char* kind, const IID& iid, std::string event) {
  Args* a = make<Args>(vtbl, kind);
  a->iids = {&iid};
  a->event = std::move(event);
  return a;
}

// ---- environment, controller, settings, web view --------------------------------------------

struct Environment : Object {
  int index = 0;
  bool dead = false;
  std::wstring folder;
  std::vector<std::pair<INT64, Handler*>> exited_handlers;  // BrowserProcessExited
  ~Environment() {
    for (auto& entry : exited_handlers) entry.second->lpVtbl->Release(entry.second);
  }
};

struct Controller;

struct WebSettings : Object {
  int view = 0;
};

struct View : Object {
  int index = 0;
  Environment* env = nullptr;
  Controller* controller = nullptr;
  WebSettings* settings = nullptr;
  HWND parent = nullptr;
  std::multimap<std::string, std::pair<INT64, Handler*>> handlers;
  std::vector<std::wstring> filters;
  std::wstring source = L"about:blank";
  int scripts = 0;
  bool closed = false;
  UINT64 next_navigation = 1;
  std::string name() const { return "view " + std::to_string(index); }
};

struct Controller : Object {
  View* view = nullptr;
  RECT bounds{};
  BOOL visible = FALSE;
};

INT64 next_token = 1;

// Raises an event on one web view: every handler, in the order they were added.
void fire(View* view, const std::string& event, void* event_args) {
  if (view->closed) return;
  std::vector<Handler*> now;
  auto range = view->handlers.equal_range(event);
  for (auto it = range.first; it != range.second; ++it) {
    it->second.second->lpVtbl->AddRef(it->second.second);
    now.push_back(it->second.second);
  }
  State& s = state();
  for (Handler* h : now) {
    ++s.in_event;
    h->lpVtbl->Invoke(h, view, event_args);
    --s.in_event;
    h->lpVtbl->Release(h);
  }
}

void close_view(View* view) {
  if (view->closed) return;
  view->closed = true;
  for (auto& [event, entry] : view->handlers) entry.second->lpVtbl->Release(entry.second);
  view->handlers.clear();
}

std::string describe_response(Response* r) {
  if (!r) return "no response";
  std::string body = r->body();
  return "status=" + std::to_string(r->status) + " reason=" + narrow(r->reason.c_str()) +
         " headers=" + narrow(r->headers.c_str()) + " length=" + std::to_string(body.size()) +
         " body=" + body.substr(0, 400);
}

// The app's answer to one request through its filters; null when no filter takes it.
Response* answer_request(View* view, const std::wstring& uri, const std::wstring& origin) {
  bool filtered = false;
  for (const std::wstring& f : view->filters) filtered = filtered || matches(f, uri);
  if (!filtered) return nullptr;
  Args* a = make_args(resource_requested_vtbl(), "ICoreWebView2WebResourceRequestedEventArgs",
                      IID_ICoreWebView2WebResourceRequestedEventArgs, "WebResourceRequested");
  a->request = make<Request>(request_vtbl(), "ICoreWebView2WebResourceRequest");
  a->request->iids = {&IID_ICoreWebView2WebResourceRequest};
  a->request->uri = uri;
  a->request->origin = origin;
  fire(view, "WebResourceRequested", a);
  Response* out = a->response;
  add_ref(out);
  release(a);
  return out;
}

// A web resource request of the view, through the app's filters.
std::string request_resource(View* view, const std::wstring& uri) {
  bool filtered = false;
  for (const std::wstring& f : view->filters) filtered = filtered || matches(f, uri);
  if (!filtered) return "not filtered";
  Response* r = answer_request(view, uri, L"");
  std::string out = describe_response(r);
  release(r);
  return out;
}

// ---- sub-resources, by the documented rules -----------------------------------------------------
// What the engine asks for once a document has arrived: the entry document's scripts, module
// preloads, stylesheets and images, and every module those scripts import, statically or with
// import(). Chromium sends an Origin on every request made in CORS mode (module scripts,
// import(), crossorigin stylesheets, fetch, EventSource) and on every POST. For a registered
// custom scheme, Microsoft's reference says the origin of any request that has an Origin header
// must be in the scheme's AllowedOrigins ("If the list is empty, no cross-origin request to this
// scheme is allowed"), and the handler must set the access headers: the stand-in refuses such a
// request before the app sees it. A cross-origin CORS-mode answer needs an
// Access-Control-Allow-Origin naming the origin (or "*"); a module script needs a JavaScript
// content type and a stylesheet text/css.

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "scheme://host[:port]" of a hierarchical URI; "null" for an opaque one (about:blank, data:).
std::string origin_of(const std::string& uri) {
  auto colon = uri.find("://");
  if (colon == std::string::npos) return "null";
  auto end = uri.find_first_of("/?#", colon + 3);
  return lower(uri.substr(0, end));
}

std::string scheme_of(const std::string& uri) {
  auto colon = uri.find(':');
  return colon == std::string::npos ? "" : lower(uri.substr(0, colon));
}

// A reference resolved against the URI of the document or module that holds it.
std::string resolve(const std::string& base, const std::string& ref) {
  if (ref.find("://") != std::string::npos) return ref;
  if (ref.rfind("//", 0) == 0) return scheme_of(base) + ":" + ref;
  if (!ref.empty() && ref[0] == '/') return origin_of(base) + ref;
  std::string dir = base.substr(0, base.find_first_of("?#"));
  dir = dir.substr(0, dir.rfind('/') + 1);
  std::string rest = ref;
  while (true) {
    if (rest.rfind("./", 0) == 0) {
      rest = rest.substr(2);
    } else if (rest.rfind("../", 0) == 0) {
      rest = rest.substr(3);
      auto cut = dir.rfind('/', dir.size() - 2);
      if (cut != std::string::npos && cut > origin_of(base).size()) dir = dir.substr(0, cut + 1);
    } else {
      break;
    }
  }
  return dir + rest;
}

// '*' for any text, '?' for at most one character: the pattern rules of AllowedOrigins.
bool pattern_matches(const std::wstring& p, const std::wstring& t, std::size_t i = 0,
                     std::size_t j = 0) {
  if (i == p.size()) return j == t.size();
  if (p[i] == L'*') {
    for (std::size_t k = j; k <= t.size(); ++k) {
      if (pattern_matches(p, t, i + 1, k)) return true;
    }
    return false;
  }
  if (p[i] == L'?') {
    return pattern_matches(p, t, i + 1, j) || (j < t.size() && pattern_matches(p, t, i + 1, j + 1));
  }
  return j < t.size() && towlower(p[i]) == towlower(t[j]) && pattern_matches(p, t, i + 1, j + 1);
}

std::string header_of(const Response* r, const std::string& name) {
  std::string all = narrow(r->headers.c_str());
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find("\r\n", at);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(at, end - at);
    auto colon = line.find(':');
    if (colon != std::string::npos && lower(line.substr(0, colon)) == lower(name)) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
    at = end + 2;
  }
  return "";
}

struct Subresource {
  std::string uri;
  std::string kind;  // "module", "import()", "modulepreload", "stylesheet", "script", "image",
                     // "fetch", "eventsource", "post"
  bool cors = false;
};

bool is_javascript(const std::string& type) {
  std::string t = lower(type.substr(0, type.find(';')));
  return t == "text/javascript" || t == "application/javascript" || t == "application/ecmascript";
}

// One request of the document now in `view`: its outcome as a line, and the body when loaded.
std::string load(View* view, const Subresource& sub, std::string* body) {
  const std::string document_origin = origin_of(narrow(view->source.c_str()));
  const std::string target_origin = origin_of(sub.uri);
  const bool sends_origin = sub.cors || sub.kind == "post";
  const std::string sent = sends_origin ? document_origin : "";
  const std::string what =
      sub.uri + " (" + sub.kind + (sends_origin ? ", Origin " + sent : "") + ")";
  const std::string scheme = scheme_of(sub.uri);
  for (const Scheme& registered : state().schemes) {
    if (registered.name != scheme || !sends_origin) continue;
    bool listed = false;
    for (const std::wstring& p : registered.allowed_origins) {
      listed = listed || pattern_matches(p, wide(sent.c_str()));
    }
    if (!listed) return "refused " + what + ": origin not in the scheme's AllowedOrigins";
  }
  Response* r = answer_request(view, wide(sub.uri.c_str()), wide(sent.c_str()));
  if (!r) {
    bool custom = false;
    for (const Scheme& registered : state().schemes) custom = custom || registered.name == scheme;
    if (custom || scheme == "lumora") return "failed " + what + ": no answer for the scheme";
    return "to the network " + what;
  }
  std::string line;
  const std::string type = header_of(r, "Content-Type");
  if (r->status < 200 || r->status > 299) {
    line = "failed " + what + ": status " + std::to_string(r->status);
  } else if (sub.cors && target_origin != document_origin &&
             header_of(r, "Access-Control-Allow-Origin") != sent &&
             header_of(r, "Access-Control-Allow-Origin") != "*") {
    line = "refused " + what + ": no Access-Control-Allow-Origin for " + sent;
  } else if ((sub.kind == "module" || sub.kind == "import()" || sub.kind == "modulepreload" ||
              sub.kind == "script") &&
             !is_javascript(type)) {
    line = "refused " + what + ": not a JavaScript type (" + type + ")";
  } else if (sub.kind == "stylesheet" && lower(type.substr(0, type.find(';'))) != "text/css") {
    line = "refused " + what + ": not text/css (" + type + ")";
  } else {
    line = "loaded " + what;
    if (body) *body = r->body();
  }
  release(r);
  return line;
}

// The value of attribute `name` in one tag's text; "" when absent, "present" when bare.
std::string attribute(const std::string& tag, const std::string& name, bool* present = nullptr) {
  std::string t = lower(tag);
  std::size_t at = 0;
  while ((at = t.find(name, at)) != std::string::npos) {
    bool starts = at > 0 && std::isspace(static_cast<unsigned char>(t[at - 1]));
    std::size_t after = at + name.size();
    bool ends = after >= t.size() || t[after] == '=' ||
                std::isspace(static_cast<unsigned char>(t[after])) || t[after] == '>' ||
                t[after] == '/';
    if (starts && ends) {
      if (present) *present = true;
      if (after < t.size() && t[after] == '=') {
        char quote = tag[after + 1];
        if (quote == '"' || quote == '\'') {
          auto close = tag.find(quote, after + 2);
          return tag.substr(after + 2, close - after - 2);
        }
        auto close = tag.find_first_of(" >", after + 1);
        return tag.substr(after + 1, close - after - 1);
      }
      return "";
    }
    at = after;
  }
  return "";
}

std::vector<Subresource> document_subresources(const std::string& base, const std::string& html) {
  std::vector<Subresource> out;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string::npos) {
    auto end = html.find('>', at);
    if (end == std::string::npos) break;
    std::string tag = html.substr(at, end - at + 1);
    std::string name = lower(tag.substr(1, tag.find_first_of(" >") - 1));
    bool crossorigin = false;
    attribute(tag, "crossorigin", &crossorigin);
    if (name == "script" && !attribute(tag, "src").empty()) {
      bool module = lower(attribute(tag, "type")) == "module";
      out.push_back({resolve(base, attribute(tag, "src")), module ? "module" : "script",
                     module || crossorigin});
    } else if (name == "link") {
      std::string rel = lower(attribute(tag, "rel"));
      std::string href = attribute(tag, "href");
      if (rel == "stylesheet") out.push_back({resolve(base, href), "stylesheet", crossorigin});
      if (rel == "modulepreload") out.push_back({resolve(base, href), "modulepreload", true});
    } else if (name == "img" && !attribute(tag, "src").empty()) {
      out.push_back({resolve(base, attribute(tag, "src")), "image", crossorigin});
    }
    at = end + 1;
  }
  return out;
}

// Imports of a module (`from"./x.js"`, `import"./x.js"`, `import(`./x.js`)`) and the images it
// names ("/assets/logo.png"), resolved against the module's own URI.
std::vector<Subresource> module_subresources(const std::string& base, const std::string& js) {
  std::vector<Subresource> out;
  auto quoted_after = [&](std::size_t at, std::string* text) {
    while (at < js.size() && std::isspace(static_cast<unsigned char>(js[at]))) ++at;
    if (at >= js.size() || (js[at] != '"' && js[at] != '\'' && js[at] != '`')) return false;
    auto close = js.find(js[at], at + 1);
    if (close == std::string::npos) return false;
    *text = js.substr(at + 1, close - at - 1);
    return text->find_first_of("${}") == std::string::npos && !text->empty();
  };
  auto relative = [](const std::string& t) {
    return t.rfind("./", 0) == 0 || t.rfind("../", 0) == 0 || t.rfind("/", 0) == 0;
  };
  std::string ref;
  for (std::size_t at = 0; (at = js.find("import(", at)) != std::string::npos; at += 7) {
    if (quoted_after(at + 7, &ref) && relative(ref))
      out.push_back({resolve(base, ref), "import()", true});
  }
  for (const char* word : {"from", "import"}) {
    const std::size_t n = std::strlen(word);
    for (std::size_t at = 0; (at = js.find(word, at)) != std::string::npos; at += n) {
      if (quoted_after(at + n, &ref) && relative(ref) && ref.size() > 3 &&
          ref.compare(ref.size() - 3, 3, ".js") == 0) {
        out.push_back({resolve(base, ref), "module", true});
      }
    }
  }
  for (const char* ext : {".png\"", ".png`", ".svg\"", ".svg`", ".webp\"", ".webp`"}) {
    for (std::size_t at = 0; (at = js.find(ext, at)) != std::string::npos; ++at) {
      auto open = js.find_last_of("\"`", at - 1);
      std::string t = js.substr(open + 1, at + std::strlen(ext) - 1 - open - 1);
      if (t.rfind("/assets/", 0) == 0) out.push_back({resolve(base, t), "image", false});
    }
  }
  return out;
}

// Loads what the document in `view` asks for, as the engine would, one line each in the record.
void load_subresources(View* view, const std::string& html) {
  const std::string base = narrow(view->source.c_str());
  std::deque<Subresource> queue;
  for (Subresource& sub : document_subresources(base, html)) queue.push_back(sub);
  std::vector<std::string> seen;
  while (!queue.empty()) {
    Subresource sub = queue.front();
    queue.pop_front();
    if (std::find(seen.begin(), seen.end(), sub.uri) != seen.end()) continue;
    seen.push_back(sub.uri);
    std::string body;
    std::string line = load(view, sub, &body);
    record(view->name() + ": " + line);
    if (line.rfind("loaded ", 0) != 0) continue;
    if (sub.kind == "module" || sub.kind == "import()" || sub.kind == "modulepreload") {
      for (Subresource& next : module_subresources(sub.uri, body)) queue.push_back(next);
    }
  }
}

// A navigation of the top document as the runtime orders it: NavigationStarting (which may
// cancel it), the document's request, ContentLoading, NavigationCompleted.
bool navigate(View* view, const std::wstring& uri, BOOL user) {
  if (view->closed) return false;
  UINT64 id = view->next_navigation++;
  Args* start = make_args(navigation_starting_vtbl(), "ICoreWebView2NavigationStartingEventArgs",
                          IID_ICoreWebView2NavigationStartingEventArgs, "NavigationStarting");
  start->uri = uri;
  start->user = user;
  start->navigation = id;
  fire(view, "NavigationStarting", start);
  bool cancelled = start->cancel;
  release(start);
  Args* done = make_args(navigation_completed_vtbl(), "ICoreWebView2NavigationCompletedEventArgs",
                         IID_ICoreWebView2NavigationCompletedEventArgs, "NavigationCompleted");
  done->navigation = id;
  if (cancelled) {
    record(view->name() + ": navigation to " + narrow(uri.c_str()) + " cancelled");
    done->success = FALSE;
    done->error = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
  } else {
    Response* document = answer_request(view, uri, L"");
    std::string response = document ? describe_response(document) : "not filtered";
    view->source = uri;
    record(view->name() + ": document " + narrow(uri.c_str()) + " with " +
           std::to_string(view->scripts) + " scripts (" + response + ")");
    Args* loading = make_args(content_loading_vtbl(), "ICoreWebView2ContentLoadingEventArgs",
                              IID_ICoreWebView2ContentLoadingEventArgs, "ContentLoading");
    loading->navigation = id;
    fire(view, "ContentLoading", loading);
    release(loading);
    if (document && document->status == 200 &&
        lower(header_of(document, "Content-Type")).rfind("text/html", 0) == 0) {
      load_subresources(view, document->body());
    }
    release(document);
  }
  fire(view, "NavigationCompleted", done);
  release(done);
  return !cancelled;
}

const void* settings_vtbl() {
  static const ICoreWebView2Settings3Vtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2Settings3Vtbl>();
#define STANDIN_SETTING(Name)                                                                \
  v.put_##Name = [](ICoreWebView2Settings3* self, BOOL value) -> HRESULT {                   \
    record("view " + std::to_string(as<WebSettings>(self)->view) + ": settings " #Name "=" + \
           (value ? "1" : "0"));                                                             \
    return S_OK;                                                                             \
  };                                                                                         \
  v.get_##Name = [](ICoreWebView2Settings3*, BOOL* out) -> HRESULT {                         \
    *out = TRUE;                                                                             \
    return S_OK;                                                                             \
  };
    STANDIN_SETTING(IsScriptEnabled)
    STANDIN_SETTING(IsWebMessageEnabled)
    STANDIN_SETTING(AreDefaultScriptDialogsEnabled)
    STANDIN_SETTING(IsStatusBarEnabled)
    STANDIN_SETTING(AreDevToolsEnabled)
    STANDIN_SETTING(AreDefaultContextMenusEnabled)
    STANDIN_SETTING(AreHostObjectsAllowed)
    STANDIN_SETTING(IsZoomControlEnabled)
    STANDIN_SETTING(IsBuiltInErrorPageEnabled)
    STANDIN_SETTING(AreBrowserAcceleratorKeysEnabled)
#undef STANDIN_SETTING
    return v;
  }();
  return &vt;
}

template <class T>
View* view_of(T* self) {
  return as<View>(self);
}

const void* view_vtbl() {
  static const ICoreWebView2_14Vtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2_14Vtbl>();
    v.get_Settings = [](ICoreWebView2_14* self, ICoreWebView2Settings** out) -> HRESULT {
      View* view = view_of(self);
      add_ref(view->settings);
      *out = reinterpret_cast<ICoreWebView2Settings*>(view->settings);
      return S_OK;
    };
    v.get_Source = [](ICoreWebView2_14* self, LPWSTR* out) -> HRESULT {
      *out = hand_out(view_of(self)->source);
      return S_OK;
    };
    v.Navigate = [](ICoreWebView2_14* self, LPCWSTR uri) -> HRESULT {
      View* view = view_of(self);
      record(view->name() + ": Navigate " + narrow(uri));
      if (view->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      if (state().settings.navigations_stall) return S_OK;
      add_ref(view);
      std::wstring target = uri;
      later([view, target] {
        navigate(view, target, FALSE);
        release(view);
      });
      return S_OK;
    };
    v.Reload = [](ICoreWebView2_14* self) -> HRESULT {
      View* view = view_of(self);
      record(view->name() + ": Reload");
      if (view->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      add_ref(view);
      later([view] {
        navigate(view, view->source, FALSE);
        release(view);
      });
      return S_OK;
    };
    v.Stop = [](ICoreWebView2_14* self) -> HRESULT {
      record(view_of(self)->name() + ": Stop");
      return S_OK;
    };
    v.AddScriptToExecuteOnDocumentCreated =
        [](ICoreWebView2_14* self, LPCWSTR,
           ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) -> HRESULT {
      View* view = view_of(self);
      const std::string& failure = state().settings.script_failure;
      record(view->name() + ": AddScriptToExecuteOnDocumentCreated" +
             (failure.empty() ? "" : " (fails " + failure + ")"));
      if (failure == "sync") return E_FAIL;
      if (failure == "async") {
        complete_later(handler, E_FAIL, nullptr);
        return S_OK;
      }
      int number = ++view->scripts;
      auto id = std::make_shared<std::wstring>(std::to_wstring(number));
      complete_later(
          handler, S_OK, [id] { return static_cast<const void*>(id->c_str()); }, nullptr,
          [view, number] {
            record(view->name() + ": script " + std::to_string(number) + " registered");
          });
      return S_OK;
    };
    v.ExecuteScript = [](ICoreWebView2_14* self, LPCWSTR script,
                         ICoreWebView2ExecuteScriptCompletedHandler* handler) -> HRESULT {
      View* view = view_of(self);
      record(view->name() + ": ExecuteScript " + narrow(script));
      if (view->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      complete_later(handler, S_OK, [] { return static_cast<const void*>(L"null"); });
      return S_OK;
    };
    v.PostWebMessageAsString = [](ICoreWebView2_14* self, LPCWSTR message) -> HRESULT {
      View* view = view_of(self);
      record(view->name() + ": PostWebMessageAsString " + narrow(message));
      return view->closed ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
    };
    v.PostWebMessageAsJson = [](ICoreWebView2_14* self, LPCWSTR message) -> HRESULT {
      record(view_of(self)->name() + ": PostWebMessageAsJson " + narrow(message));
      return S_OK;
    };
    v.get_DocumentTitle = [](ICoreWebView2_14*, LPWSTR* out) -> HRESULT {
      *out = hand_out(L"");
      return S_OK;
    };
    v.AddWebResourceRequestedFilter = [](ICoreWebView2_14* self, LPCWSTR uri,
                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT) -> HRESULT {
      View* view = view_of(self);
      record(view->name() + ": AddWebResourceRequestedFilter " + narrow(uri));
      view->filters.push_back(uri);
      return S_OK;
    };
    v.ClearServerCertificateErrorActions =
        [](ICoreWebView2_14* self,
           ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler* handler) -> HRESULT {
      record(view_of(self)->name() + ": ClearServerCertificateErrorActions");
      complete_later(handler, S_OK, nullptr);
      return S_OK;
    };
#define STANDIN_EVENT(Name)                                                               \
  v.add_##Name = [](ICoreWebView2_14* self, auto* handler,                                \
                    EventRegistrationToken* token) -> HRESULT {                           \
    View* view = view_of(self);                                                           \
    record(view->name() + ": add_" #Name);                                                \
    auto* h = reinterpret_cast<Handler*>(handler);                                        \
    h->lpVtbl->AddRef(h);                                                                 \
    token->value = next_token++;                                                          \
    view->handlers.emplace(#Name, std::make_pair(token->value, h));                       \
    return S_OK;                                                                          \
  };                                                                                      \
  v.remove_##Name = [](ICoreWebView2_14* self, EventRegistrationToken token) -> HRESULT { \
    View* view = view_of(self);                                                           \
    record(view->name() + ": remove_" #Name);                                             \
    for (auto it = view->handlers.begin(); it != view->handlers.end(); ++it) {            \
      if (it->second.first == token.value) {                                              \
        it->second.second->lpVtbl->Release(it->second.second);                            \
        view->handlers.erase(it);                                                         \
        break;                                                                            \
      }                                                                                   \
    }                                                                                     \
    return S_OK;                                                                          \
  };
    STANDIN_EVENT(NavigationStarting)
    STANDIN_EVENT(ContentLoading)
    STANDIN_EVENT(SourceChanged)
    STANDIN_EVENT(HistoryChanged)
    STANDIN_EVENT(NavigationCompleted)
    STANDIN_EVENT(FrameNavigationStarting)
    STANDIN_EVENT(FrameNavigationCompleted)
    STANDIN_EVENT(ScriptDialogOpening)
    STANDIN_EVENT(PermissionRequested)
    STANDIN_EVENT(ProcessFailed)
    STANDIN_EVENT(WebMessageReceived)
    STANDIN_EVENT(NewWindowRequested)
    STANDIN_EVENT(DocumentTitleChanged)
    STANDIN_EVENT(ContainsFullScreenElementChanged)
    STANDIN_EVENT(WebResourceRequested)
    STANDIN_EVENT(WindowCloseRequested)
    STANDIN_EVENT(WebResourceResponseReceived)
    STANDIN_EVENT(DOMContentLoaded)
    STANDIN_EVENT(FrameCreated)
    STANDIN_EVENT(DownloadStarting)
    STANDIN_EVENT(ClientCertificateRequested)
    STANDIN_EVENT(IsMutedChanged)
    STANDIN_EVENT(IsDocumentPlayingAudioChanged)
    STANDIN_EVENT(BasicAuthenticationRequested)
    STANDIN_EVENT(ContextMenuRequested)
    STANDIN_EVENT(StatusBarTextChanged)
    STANDIN_EVENT(ServerCertificateErrorDetected)
#undef STANDIN_EVENT
    return v;
  }();
  return &vt;
}

const void* controller_vtbl() {
  static const ICoreWebView2ControllerVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2ControllerVtbl>();
    v.get_IsVisible = [](ICoreWebView2Controller* self, BOOL* out) -> HRESULT {
      *out = as<Controller>(self)->visible;
      return S_OK;
    };
    v.put_IsVisible = [](ICoreWebView2Controller* self, BOOL value) -> HRESULT {
      Controller* c = as<Controller>(self);
      c->visible = value;
      record(c->view->name() + ": put_IsVisible " + (value ? "1" : "0"));
      return S_OK;
    };
    v.get_Bounds = [](ICoreWebView2Controller* self, RECT* out) -> HRESULT {
      *out = as<Controller>(self)->bounds;
      return S_OK;
    };
    v.put_Bounds = [](ICoreWebView2Controller* self, RECT value) -> HRESULT {
      Controller* c = as<Controller>(self);
      c->bounds = value;
      record(c->view->name() + ": put_Bounds " + std::to_string(value.right - value.left) + "x" +
             std::to_string(value.bottom - value.top));
      return S_OK;
    };
    v.MoveFocus = [](ICoreWebView2Controller* self,
                     COREWEBVIEW2_MOVE_FOCUS_REASON reason) -> HRESULT {
      Controller* c = as<Controller>(self);
      record(c->view->name() + ": MoveFocus " + std::to_string(static_cast<int>(reason)));
      return c->view->closed ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
    };
    v.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller* self) -> HRESULT {
      record(as<Controller>(self)->view->name() + ": NotifyParentWindowPositionChanged");
      return S_OK;
    };
    v.get_ParentWindow = [](ICoreWebView2Controller* self, HWND* out) -> HRESULT {
      *out = as<Controller>(self)->view->parent;
      return S_OK;
    };
    v.Close = [](ICoreWebView2Controller* self) -> HRESULT {
      View* view = as<Controller>(self)->view;
      record(view->name() + ": Close");
      close_view(view);
      return S_OK;
    };
    v.get_CoreWebView2 = [](ICoreWebView2Controller* self, ICoreWebView2** out) -> HRESULT {
      View* view = as<Controller>(self)->view;
      add_ref(view);
      *out = reinterpret_cast<ICoreWebView2*>(view);
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

void controller_gone(Object* self) {
  auto* c = static_cast<Controller*>(self);
  release(c->view);
  delete c;
}

const IID* const kViewInterfaces[] = {
    &IID_ICoreWebView2,    &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,
    &IID_ICoreWebView2_5,  &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,
    &IID_ICoreWebView2_9,  &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12,
    &IID_ICoreWebView2_13, &IID_ICoreWebView2_14,
};

const void* environment_vtbl() {
  static const ICoreWebView2Environment5Vtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2Environment5Vtbl>();
    v.CreateCoreWebView2Controller =
        [](ICoreWebView2Environment5* self, HWND parent,
           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
      auto* env = as<Environment>(self);
      State& s = state();
      record("environment " + std::to_string(env->index) + ": CreateCoreWebView2Controller" +
             (IsWindow(parent) ? "" : " with no window"));
      if (env->dead) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      if (!IsWindow(parent)) return E_INVALIDARG;
      if (FAILED(s.settings.controller_failure)) {
        complete_later(handler, s.settings.controller_failure, nullptr);
        return S_OK;
      }
      auto* view = make<View>(view_vtbl(), "ICoreWebView2_14");
      int levels = std::min<int>(s.settings.interfaces, std::size(kViewInterfaces));
      view->iids.assign(kViewInterfaces, kViewInterfaces + levels);
      view->index = static_cast<int>(s.views.size()) + 1;
      view->env = env;
      view->parent = parent;
      view->settings = make<WebSettings>(settings_vtbl(), "ICoreWebView2Settings");
      view->settings->iids = {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2,
                              &IID_ICoreWebView2Settings3};
      view->settings->view = view->index;
      view->destroy = [](Object* o) {
        auto* v = static_cast<View*>(o);
        release(v->settings);
        delete v;
      };
      add_ref(view);  // the test's list keeps one
      s.views.push_back(view);
      auto* controller = make<Controller>(controller_vtbl(), "ICoreWebView2Controller");
      controller->iids = {&IID_ICoreWebView2Controller};
      controller->destroy = controller_gone;
      controller->view = view;  // holds the one reference made with the view
      view->controller = controller;
      complete_later(
          handler, S_OK, [controller] { return static_cast<const void*>(controller); },
          [controller] { release(controller); });
      return S_OK;
    };
    v.CreateWebResourceResponse = [](ICoreWebView2Environment5*, IStream* content, int status,
                                     LPCWSTR reason, LPCWSTR headers,
                                     ICoreWebView2WebResourceResponse** out) -> HRESULT {
      auto* r = make<Response>(response_vtbl(), "ICoreWebView2WebResourceResponse");
      r->iids = {&IID_ICoreWebView2WebResourceResponse};
      r->content = content;
      if (content) IStream_AddRef(content);
      r->status = status;
      r->reason = reason ? reason : L"";
      r->headers = headers ? headers : L"";
      *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(r);
      return S_OK;
    };
    v.get_BrowserVersionString = [](ICoreWebView2Environment5*, LPWSTR* out) -> HRESULT {
      *out = hand_out(wide(state().settings.version.c_str()));
      return S_OK;
    };
    v.add_BrowserProcessExited = [](ICoreWebView2Environment5* self,
                                    ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                    EventRegistrationToken* token) -> HRESULT {
      auto* env = as<Environment>(self);
      record("environment " + std::to_string(env->index) + ": add_BrowserProcessExited");
      auto* h = reinterpret_cast<Handler*>(handler);
      h->lpVtbl->AddRef(h);
      token->value = next_token++;
      env->exited_handlers.emplace_back(token->value, h);
      return S_OK;
    };
    v.remove_BrowserProcessExited = [](ICoreWebView2Environment5* self,
                                       EventRegistrationToken token) -> HRESULT {
      auto* env = as<Environment>(self);
      record("environment " + std::to_string(env->index) + ": remove_BrowserProcessExited");
      auto& list = env->exited_handlers;
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first == token.value) {
          it->second->lpVtbl->Release(it->second);
          list.erase(it);
          break;
        }
      }
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

View* view_at(int index) {
  State& s = state();
  if (index < 1 || index > static_cast<int>(s.views.size())) return nullptr;
  return s.views[index - 1];
}

// Runs one event through fresh arguments and reports what the handlers left in them.
template <class Fill, class Report>
const char* fire_args(View* view, const void* vtbl, const char* kind, const IID& iid,
                      const char* event, Fill fill, Report report) {
  Args* a = make_args(vtbl, kind, iid, event);
  fill(a);
  fire(view, event, a);
  state().answer = report(a);
  release(a);
  return state().answer.c_str();
}

}  // namespace

// ---- the loader's functions ---------------------------------------------------------------------

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  const std::string& v = state().settings.version;
  record("GetAvailableCoreWebView2BrowserVersionString");
  if (v.empty()) {
    *version = nullptr;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  *version = hand_out(wide(v.c_str()));
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  State& s = state();
  s.ui_thread = GetCurrentThreadId();
  record("CreateCoreWebView2EnvironmentWithOptions folder=" +
         std::string(user_data_folder && *user_data_folder ? "set" : "<none>") + " " +
         read_options(options));
  if (s.settings.version.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (!handler) return E_POINTER;
  std::wstring folder = user_data_folder ? user_data_folder : L"";
  // A browser process that failed keeps its user data folder until its last process has gone,
  // which BrowserProcessExited tells: an environment on that folder is refused until then, as
  // one whose browser process cannot be shared.
  if (s.held_folders.count(folder)) {
    record("environment refused: the user data folder is still in use");
    complete_later(handler, HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr);
    return S_OK;
  }
  if (s.settings.environment_failures > 0) {
    --s.settings.environment_failures;
    record("environment fails");
    complete_later(handler, s.settings.environment_failure, nullptr);
    return S_OK;
  }
  auto* env = make<Environment>(environment_vtbl(), "ICoreWebView2Environment5");
  env->iids = {&IID_ICoreWebView2Environment, &IID_ICoreWebView2Environment2,
               &IID_ICoreWebView2Environment3, &IID_ICoreWebView2Environment4,
               &IID_ICoreWebView2Environment5};
  env->folder = folder;
  env->index = ++s.environments;
  complete_later(
      handler, S_OK, [env] { return static_cast<const void*>(env); }, [env] { release(env); });
  return S_OK;
}

// ---- the test's controls (standin_control.hpp) -------------------------------------------------

extern "C" __declspec(dllexport) void standin_reset() {
  State& s = state();
  s.schemes.clear();
  for (View* v : s.views) {
    close_view(v);
    release(v);
  }
  s.views.clear();
  s.later.clear();  // answers the last test's objects were still to get
  s.calls.clear();
  s.settings = Settings();
  s.environments = 0;
  s.held_folders.clear();
  for (auto& [id, fn] : s.timers) KillTimer(s.later_window, id);
  s.timers.clear();
}

extern "C" __declspec(dllexport) void standin_set(const char* key, const char* value) {
  Settings& set = state().settings;
  std::string k = key ? key : "", v = value ? value : "";
  if (k == "version") set.version = v;
  if (k == "interfaces") set.interfaces = std::stoi(v);
  if (k == "script_failure") set.script_failure = v;
  if (k == "navigations") set.navigations_stall = v == "stall";
  if (k == "controller_failure")
    set.controller_failure = static_cast<HRESULT>(std::stoul(v, nullptr, 16));
  if (k == "browser_exit_ms") set.browser_exit_ms = static_cast<UINT>(std::stoul(v));
  if (k == "environment_failure") {  // "<HRESULT in hex> <how many>"
    set.environment_failure = static_cast<HRESULT>(std::stoul(v, nullptr, 16));
    set.environment_failures = std::stoi(v.substr(v.find(' ') + 1));
  }
}

extern "C" __declspec(dllexport) const char* standin_calls() {
  State& s = state();
  s.answer.clear();
  for (const std::string& line : s.calls) s.answer += line + "\n";
  return s.answer.c_str();
}

extern "C" __declspec(dllexport) int standin_view_count() {
  return static_cast<int>(state().views.size());
}

extern "C" __declspec(dllexport) void* standin_parent(int index) {
  View* view = view_at(index);
  return view ? view->parent : nullptr;
}

// Nonzero while an event handler of the backend runs (modal work must wait until it returns).
extern "C" __declspec(dllexport) int standin_in_event() { return state().in_event; }

// Events: "Navigate" (a = URI, flag = user gesture: a navigation the page starts, run to its
// end), "NavigationStarting" (a, flag), "FrameNavigationStarting" (a, flag),
// "NewWindowRequested" (a, flag), "WebMessageReceived" (a = the sender's URI, b = the message,
// flag = 1: not text), "WebResourceRequested" (a), "DownloadStarting" (a),
// "Request" (a = URI, b = "fetch", "eventsource", "post", "module", "stylesheet", "image":
// one request of the document now shown, by the rules above; answers its outcome),
// "PermissionRequested" (a, flag = kind), "WindowCloseRequested", "ProcessFailed" (flag =
// kind, a = the sources of the frames a frame's render process took with it, separated by
// spaces; the browser process takes every web view of its environment with it, and its
// environment hears BrowserProcessExited after the "browser_exit_ms" setting),
// "ServerCertificateErrorDetected" (a = URI, b = the server's certificate, PEM).
extern "C" __declspec(dllexport) const
    char* standin_fire(int index, const char* event, const char* a, const char* b, int flag) {
  State& s = state();
  View* view = view_at(index);
  std::string e = event ? event : "";
  s.answer = "no such view";
  if (!view) return s.answer.c_str();
  std::wstring uri = wide(a);
  record(view->name() + ": fire " + e + (a ? std::string(" ") + a : ""));
  if (e == "Navigate") {
    bool went = navigate(view, uri, flag ? TRUE : FALSE);
    s.answer =
        std::string("cancel=") + (went ? "0" : "1") + " source=" + narrow(view->source.c_str());
    return s.answer.c_str();
  }
  if (e == "NavigationStarting" || e == "FrameNavigationStarting") {
    return fire_args(
        view, navigation_starting_vtbl(), "ICoreWebView2NavigationStartingEventArgs",
        IID_ICoreWebView2NavigationStartingEventArgs, e.c_str(),
        [&](Args* x) {
          x->uri = uri;
          x->user = flag ? TRUE : FALSE;
          x->navigation = view->next_navigation++;
        },
        [](Args* x) { return std::string("cancel=") + (x->cancel ? "1" : "0"); });
  }
  if (e == "NewWindowRequested") {
    return fire_args(
        view, new_window_vtbl(), "ICoreWebView2NewWindowRequestedEventArgs",
        IID_ICoreWebView2NewWindowRequestedEventArgs, "NewWindowRequested",
        [&](Args* x) {
          x->uri = uri;
          x->user = flag ? TRUE : FALSE;
        },
        [](Args* x) {
          return std::string("handled=") + (x->handled ? "1" : "0") +
                 " new_window=" + (x->new_window ? "1" : "0");
        });
  }
  if (e == "WebMessageReceived") {
    return fire_args(
        view, message_received_vtbl(), "ICoreWebView2WebMessageReceivedEventArgs",
        IID_ICoreWebView2WebMessageReceivedEventArgs, "WebMessageReceived",
        [&](Args* x) {
          x->source = uri;
          x->message = wide(b);
          x->message_is_text = flag == 0;
        },
        [](Args*) { return std::string(); });
  }
  if (e == "WebResourceRequested") {
    s.answer = request_resource(view, uri);
    return s.answer.c_str();
  }
  if (e == "Request") {
    std::string kind = b ? b : "fetch";
    bool cors = kind == "fetch" || kind == "eventsource" || kind == "module" ||
                kind == "import()" || kind == "modulepreload";
    s.answer = load(view, {a ? a : "", kind, cors}, nullptr);
    return s.answer.c_str();
  }
  if (e == "DownloadStarting") {
    return fire_args(
        view, download_vtbl(), "ICoreWebView2DownloadStartingEventArgs",
        IID_ICoreWebView2DownloadStartingEventArgs, "DownloadStarting",
        [&](Args* x) { x->uri = uri; },
        [](Args* x) {
          return std::string("cancel=") + (x->cancel ? "1" : "0") +
                 " handled=" + (x->handled ? "1" : "0");
        });
  }
  if (e == "PermissionRequested") {
    return fire_args(
        view, permission_vtbl(), "ICoreWebView2PermissionRequestedEventArgs",
        IID_ICoreWebView2PermissionRequestedEventArgs, "PermissionRequested",
        [&](Args* x) {
          x->uri = uri;
          x->permission = static_cast<COREWEBVIEW2_PERMISSION_KIND>(flag);
        },
        [](Args* x) { return "state=" + std::to_string(static_cast<int>(x->state)); });
  }
  if (e == "WindowCloseRequested") {
    fire(view, "WindowCloseRequested", nullptr);
    s.answer.clear();
    return s.answer.c_str();
  }
  if (e == "ProcessFailed") {
    auto kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(flag);
    const bool browser = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    std::vector<View*> hit{view};
    if (browser) {
      // Every web view of that environment goes with its browser process.
      view->env->dead = true;
      hit.clear();
      for (View* v : s.views) {
        if (v->env == view->env && !v->closed) hit.push_back(v);
      }
    }
    std::vector<std::wstring> frames;
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED) {
      std::wistringstream in(uri);
      for (std::wstring source; in >> source;) frames.push_back(source);
    }
    for (View* v : hit) {
      Args* x = make_args(process_failed_vtbl(), "ICoreWebView2ProcessFailedEventArgs2",
                          IID_ICoreWebView2ProcessFailedEventArgs, "ProcessFailed");
      x->iids.push_back(&IID_ICoreWebView2ProcessFailedEventArgs2);
      x->failure = kind;
      x->frames = frames;
      if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
        x->reason = COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE;
        x->exit_code = STILL_ACTIVE;
      } else {
        x->reason = COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED;
        x->exit_code = browser ? 1 : static_cast<int>(0xC0000005);  // an access violation
      }
      fire(v, "ProcessFailed", x);
      release(x);
      // The web view moves to its closed state: the app has to make a new one.
      if (browser) close_view(v);
    }
    if (browser) {
      // The runtime's other processes end after the browser process, and the folder is free
      // only once they have: BrowserProcessExited comes then, well after ProcessFailed.
      Environment* env = view->env;
      s.held_folders.insert(env->folder);
      add_ref(env);
      after(s.settings.browser_exit_ms, [env] {
        state().held_folders.erase(env->folder);
        record("environment " + std::to_string(env->index) + ": BrowserProcessExited");
        auto handlers = env->exited_handlers;
        for (auto& entry : handlers) entry.second->lpVtbl->AddRef(entry.second);
        Args* x = make_args(browser_exited_vtbl(), "ICoreWebView2BrowserProcessExitedEventArgs",
                            IID_ICoreWebView2BrowserProcessExitedEventArgs, "BrowserProcessExited");
        x->exit_kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
        for (auto& entry : handlers) {
          ++state().in_event;
          entry.second->lpVtbl->Invoke(entry.second, env, x);
          --state().in_event;
          entry.second->lpVtbl->Release(entry.second);
        }
        release(x);
        release(env);
      });
    }
    s.answer.clear();
    return s.answer.c_str();
  }
  if (e == "ServerCertificateErrorDetected") {
    return fire_args(
        view, certificate_error_vtbl(), "ICoreWebView2ServerCertificateErrorDetectedEventArgs",
        IID_ICoreWebView2ServerCertificateErrorDetectedEventArgs, "ServerCertificateErrorDetected",
        [&](Args* x) {
          x->uri = uri;
          x->certificate = make<Certificate>(certificate_vtbl(), "ICoreWebView2Certificate");
          x->certificate->iids = {&IID_ICoreWebView2Certificate};
          x->certificate->pem = wide(b);
        },
        [](Args* x) {
          const char* names[] = {"always_allow", "cancel", "default"};
          return std::string("action=") + names[static_cast<int>(x->action)];
        });
  }
  s.answer = "unknown event " + e;
  return s.answer.c_str();
}
