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
#include "standin.hpp"

using namespace standin;

namespace {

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
// "Request" (a = URI, b = "fetch", "eventsource", "post", "module", "stylesheet", "image",
// "worker" (a dedicated worker's script: same origin, no Origin sent, a JavaScript type):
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
