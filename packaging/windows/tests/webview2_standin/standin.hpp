#pragma once
// The WebView2 runtime stand-in's parts, shared by its files: the record of calls, the COM
// objects written against the SDK's C interfaces, the event arguments, the environment and its
// web views. The test's side is standin_control.hpp.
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

namespace standin {

// ---- text -----------------------------------------------------------------------------------

std::string narrow(const wchar_t* w);
std::wstring wide(const char* s);
LPWSTR hand_out(const std::wstring& s);
// "lumora://app/*": '*' stands for any text.
bool matches(const std::wstring& pattern, const std::wstring& text);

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

State& state();
void record(const std::string& line);
// The runtime answers asynchronously on the thread that asked, through its message loop.
void later(std::function<void()> fn);
// What the runtime does some time from now, on the same thread.
void after(UINT ms, std::function<void()> fn);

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

inline void add_ref(Object* o) {
  if (o) ++o->refs;
}
inline void release(Object* o) {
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

std::string read_options(ICoreWebView2EnvironmentOptions* options);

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

// The vtables of the objects and event arguments the runtime hands out.
const void* deferral_vtbl();
const void* request_vtbl();
const void* response_vtbl();
const void* certificate_vtbl();
const void* navigation_starting_vtbl();
const void* navigation_completed_vtbl();
const void* content_loading_vtbl();
const void* resource_requested_vtbl();
const void* message_received_vtbl();
const void* new_window_vtbl();
const void* download_vtbl();
const void* permission_vtbl();
const void* process_failed_vtbl();
const void* browser_exited_vtbl();
const void* certificate_error_vtbl();
Args* make_args(const void* vtbl, const char* kind, const IID& iid, std::string event);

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

inline INT64 next_token = 1;

// Raises an event on one web view: every handler, in the order they were added.
void fire(View* view, const std::string& event, void* event_args);
void close_view(View* view);
std::string describe_response(Response* r);
// The app's answer to one request through its filters; null when no filter takes it.
Response* answer_request(View* view, const std::wstring& uri, const std::wstring& origin);
// A web resource request of the view, through the app's filters.
std::string request_resource(View* view, const std::wstring& uri);
// A navigation of the top document as the runtime orders it.
bool navigate(View* view, const std::wstring& uri, BOOL user);
const void* settings_vtbl();
const void* view_vtbl();
const void* controller_vtbl();
const void* environment_vtbl();
View* view_at(int index);

// ---- sub-resources (subresources.cpp) --------------------------------------------------------

struct Subresource {
  std::string uri;
  std::string kind;  // "module", "import()", "modulepreload", "stylesheet", "script", "image",
                     // "fetch", "eventsource", "post"
  bool cors = false;
};

std::string lower(std::string text);
std::string header_of(const Response* r, const std::string& name);
// One request of the document now in `view`: its outcome as a line, and the body when loaded.
std::string load(View* view, const Subresource& sub, std::string* body);
// Loads what the document in `view` asks for, as the engine would, one line each in the record.
void load_subresources(View* view, const std::string& html);

}  // namespace standin
