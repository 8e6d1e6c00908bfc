// A web view: its events, its requests through the app's filters, its navigations and its
// methods.
#include "standin.hpp"

namespace standin {

// Raises an event on one web view: every handler, in the order they were added.
void fire(View* view, const std::string& event, void* event_args) {
  // A closed view raises nothing, so a handler that closes the view during NavigationStarting
  // hears no later event of that navigation. The arguments stay the caller's to release either
  // way.
  if (view->closed) return;
  // The handlers are copied out first, each with a reference of its own, because a handler may add
  // or remove handlers or close the view while it runs. Without the copy the map's iterators could
  // go stale, and a handler removed by an earlier one could be freed before its turn. One removed
  // in this way still runs in this round.
  std::vector<Handler*> now;
  // A multimap keeps equal keys in the order they were inserted, which gives the order of adding.
  auto range = view->handlers.equal_range(event);
  for (auto it = range.first; it != range.second; ++it) {
    it->second.second->lpVtbl->AddRef(it->second.second);
    now.push_back(it->second.second);
  }
  State& s = state();
  for (Handler* h : now) {
    // A depth rather than a flag: a handler may cause another event, and when that inner one
    // returns the count must still show the outer one as running.
    ++s.in_event;
    h->lpVtbl->Invoke(h, view, event_args);
    --s.in_event;
    h->lpVtbl->Release(h);
  }
}

void close_view(View* view) {
  if (view->closed) return;
  // Set before the releases, so a handler whose release leads back here returns at once. The view
  // object itself lives on; only its handlers are let go.
  view->closed = true;
  for (auto& [event, entry] : view->handlers) entry.second->lpVtbl->Release(entry.second);
  view->handlers.clear();
}

std::string describe_response(Response* r) {
  if (!r) return "no response";
  // body() rewinds the stream before it reads, so describing a response does not use it up. The
  // length is that of the whole body while the text stops at 400 bytes: a body of 1000 bytes gives
  // "length=1000" and its first 400.
  std::string body = r->body();
  return "status=" + std::to_string(r->status) + " reason=" + narrow(r->reason.c_str()) +
         " headers=" + narrow(r->headers.c_str()) + " length=" + std::to_string(body.size()) +
         " body=" + body.substr(0, 400);
}

// The app's answer to one request through its filters; null when no filter takes it.
Response* answer_request(View* view, const std::wstring& uri, const std::wstring& origin) {
  // One matching filter is enough, and the event is raised once however many match.
  bool filtered = false;
  for (const std::wstring& f : view->filters) filtered = filtered || matches(f, uri);
  if (!filtered) return nullptr;
  Args* a = make_args(resource_requested_vtbl(), "ICoreWebView2WebResourceRequestedEventArgs",
                      IID_ICoreWebView2WebResourceRequestedEventArgs, "WebResourceRequested");
  // The arguments own the request: its first reference is dropped when they are destroyed.
  a->request = make<Request>(request_vtbl(), "ICoreWebView2WebResourceRequest");
  a->request->iids = {&IID_ICoreWebView2WebResourceRequest};
  a->request->uri = uri;
  a->request->origin = origin;
  fire(view, "WebResourceRequested", a);
  // The response belongs to the arguments, whose destructor releases it, so it needs a reference
  // of its own before they go. The caller must release what it gets. If the handlers set no
  // response this is null too, the same as when no filter matches.
  Response* out = a->response;
  add_ref(out);
  release(a);
  return out;
}

// A web resource request of the view, through the app's filters.
std::string request_resource(View* view, const std::wstring& uri) {
  // Checked here as well because answer_request gives null in two cases. This way "not filtered"
  // means no pattern matched, and "no response" means the app was asked and gave none.
  bool filtered = false;
  for (const std::wstring& f : view->filters) filtered = filtered || matches(f, uri);
  if (!filtered) return "not filtered";
  Response* r = answer_request(view, uri, L"");
  std::string out = describe_response(r);
  release(r);
  return out;
}

// A navigation of the top document as the runtime orders it: NavigationStarting (which may
// cancel it), the document's request, ContentLoading, NavigationCompleted.
bool navigate(View* view, const std::wstring& uri, BOOL user) {
  // Needed although Navigate and Reload check too: they queue this call, and the view may be
  // closed before it runs.
  if (view->closed) return false;
  // The same id goes into all the navigation events raised below, so a handler can tell which
  // belong together. A cancelled navigation uses up its id as well.
  UINT64 id = view->next_navigation++;
  Args* start = make_args(navigation_starting_vtbl(), "ICoreWebView2NavigationStartingEventArgs",
                          IID_ICoreWebView2NavigationStartingEventArgs, "NavigationStarting");
  start->uri = uri;
  start->user = user;
  start->navigation = id;
  fire(view, "NavigationStarting", start);
  // Read before the release, which may free the arguments.
  bool cancelled = start->cancel;
  release(start);
  Args* done = make_args(navigation_completed_vtbl(), "ICoreWebView2NavigationCompletedEventArgs",
                         IID_ICoreWebView2NavigationCompletedEventArgs, "NavigationCompleted");
  done->navigation = id;
  // A cancelled navigation makes no request, leaves the source as it was and raises no
  // ContentLoading, but it still completes, with success off and the cancelled status.
  if (cancelled) {
    record(view->name() + ": navigation to " + narrow(uri.c_str()) + " cancelled");
    done->success = FALSE;
    done->error = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
  } else {
    Response* document = answer_request(view, uri, L"");
    std::string response = document ? describe_response(document) : "not filtered";
    // The source changes only after the document's request and before ContentLoading, so those
    // handlers already see the new address. load_subresources also depends on it: it takes
    // relative references and the document's origin from the source.
    view->source = uri;
    record(view->name() + ": document " + narrow(uri.c_str()) + " with " +
           std::to_string(view->scripts) + " scripts (" + response + ")");
    Args* loading = make_args(content_loading_vtbl(), "ICoreWebView2ContentLoadingEventArgs",
                              IID_ICoreWebView2ContentLoadingEventArgs, "ContentLoading");
    loading->navigation = id;
    fire(view, "ContentLoading", loading);
    release(loading);
    // Only a document with status 200 is searched for sub-resources. The type is compared by its
    // beginning, so "text/html; charset=utf-8" passes.
    if (document && document->status == 200 &&
        lower(header_of(document, "Content-Type")).rfind("text/html", 0) == 0) {
      // Runs before NavigationCompleted, so the sub-resource lines stand in the record ahead of
      // whatever the app does on completion.
      load_subresources(view, document->body());
    }
    release(document);
  }
  fire(view, "NavigationCompleted", done);
  release(done);
  // True means only that no handler cancelled: a document answered with status 404 gives true as
  // well.
  return !cancelled;
}

const void* settings_vtbl() {
  // Built once, on the first call, and shared by all settings objects. Methods not replaced below
  // stay stubs that record the call and return E_NOTIMPL.
  static const ICoreWebView2Settings3Vtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2Settings3Vtbl>();
// Makes the put and get pair of one setting. The put only writes a line, such as "view 1: settings
// IsScriptEnabled=0", and stores nothing, so the get answers TRUE whatever was put before.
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

// Works because the vtable pointer is the first field of Object, so the interface pointer and the
// object have the same address. The cast is unchecked: self must really be a View.
template <class T>
View* view_of(T* self) {
  return as<View>(self);
}

const void* view_vtbl() {
  // A later COM interface's vtable begins with the entries of the earlier ones, so this single
  // table serves every version up to 14. Which versions a view admits to is decided by its iids,
  // in QueryInterface.
  static const ICoreWebView2_14Vtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2_14Vtbl>();
    v.get_Settings = [](ICoreWebView2_14* self, ICoreWebView2Settings** out) -> HRESULT {
      View* view = view_of(self);
      // The caller gets a reference of its own and must release it.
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
      // Recorded before the checks, so a call on a closed view still shows in the record.
      record(view->name() + ": Navigate " + narrow(uri));
      if (view->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      // Success is reported but nothing is queued, so not even NavigationStarting follows.
      if (state().settings.navigations_stall) return S_OK;
      // Keeps the view alive until the queued navigation has run, which then gives the reference
      // back. The address is copied for the same reason: the caller's string need not outlast this
      // call.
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
        // The source is read when this runs, not when Reload was called, so a navigation that got
        // in between is the one reloaded. The stall setting is not consulted here.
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
      // With "sync" the call itself fails and the handler is never invoked. With "async" the call
      // succeeds and the handler later gets E_FAIL and no id. Neither adds to the script count
      // that navigate records.
      if (failure == "sync") return E_FAIL;
      if (failure == "async") {
        complete_later(handler, E_FAIL, nullptr);
        return S_OK;
      }
      // Counted at the call, not at completion. The number is also the script's id: the second
      // successful call on a view gets "2". The script's text is not kept.
      int number = ++view->scripts;
      // Shared so that the text outlives this call and is still there when the handler reads it;
      // the closure must also be copyable to fit in a std::function.
      auto id = std::make_shared<std::wstring>(std::to_wstring(number));
      // The last argument runs just before the handler, so the "registered" line precedes anything
      // the handler records. With a null handler nothing is queued and that line never appears.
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
      // No script is run; the result is always the JSON text for null.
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
      // The resource context is ignored, so a filter applies to every kind of request. A pattern
      // added twice changes nothing, since one match is enough.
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
// Makes the add and remove pair of one event. The handler types differ but share one layout, hence
// the cast to Handler. The map holds a reference until remove or close_view drops it. Tokens come
// from one counter for all views, so remove can search by token alone; an unknown token changes
// nothing and still returns S_OK.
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
    // The name becomes the key in the handler map and must match the text given to fire exactly.
    // An event not listed keeps its stub, so adding a handler for it is recorded and fails with
    // E_NOTIMPL. Being listed does not mean being raised: navigate raises no SourceChanged, for
    // example.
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

View* view_at(int index) {
  State& s = state();
  // Views count from 1, as in the record, so "view 1" is the first element; 0, a negative or a too
  // large index gives null. The pointer carries no new reference.
  if (index < 1 || index > static_cast<int>(s.views.size())) return nullptr;
  return s.views[index - 1];
}

}  // namespace standin
