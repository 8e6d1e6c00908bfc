// The event arguments, deferrals, requests, responses and certificates the runtime hands
// to handlers, each with the methods the backend calls.
#include "standin.hpp"

namespace standin {

// Supplies the function tables for the objects that event handlers receive: argument objects,
// deferrals, requests, responses, certificates and frame lists. The argument tables share a single
// Args type, in which each event uses the fields it needs; getters read those fields and setters
// store the handler's decision there without acting on it. make_args creates such an object with
// the table and interface for one event, and the remaining fields are left for its caller to fill.
// Strings are passed out through hand_out, and interfaces are passed out with a reference for the
// receiver. Only taking and completing a deferral is logged here.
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

// Shared by the GetDeferral methods of the argument tables, with T deduced from the interface
// pointer. The deferral gets its own copy of the event name, so Complete can write its log line
// without going back to the arguments.
template <class T>
HRESULT give_deferral(T* self, ICoreWebView2Deferral** out) {
  Args* a = args(self);
  // Counts the deferrals handed out, not those still open: Complete logs its call and leaves this
  // number as it is.
  ++a->deferrals;
  auto* d = make<Deferral>(deferral_vtbl(), "ICoreWebView2Deferral");
  d->iids = {&IID_ICoreWebView2Deferral};
  d->event = a->event;
  record(a->event + ": GetDeferral");
  *out = reinterpret_cast<ICoreWebView2Deferral*>(d);
  return S_OK;
}

// Serves the address and method of a request, which resource_requested_vtbl hands to the handler.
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

// Used for the responses that CreateWebResourceResponse makes in the environment. Status and
// reason are returned as they were given there, with a null reason already turned into an empty
// string.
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

// Returns the stored PEM text unchanged; no certificate is parsed or encoded here.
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
  // The generic lambda has no captures, so it converts to whatever function pointer type the slot
  // has, and self takes the matching interface type. That is what lets one body serve several
  // tables. The slots are overwritten, so this has to run after base_vtbl has produced the table.
  v.get_Uri = [](auto* self, LPWSTR* out) -> HRESULT {
    *out = hand_out(args(self)->uri);
    return S_OK;
  };
  v.get_IsUserInitiated = [](auto* self, BOOL* out) -> HRESULT {
    *out = args(self)->user;
    return S_OK;
  };
}

// Arguments for the start of a navigation. The handler's veto is kept in cancel, and the
// navigation id comes from the same Args field that the content loading and completed tables read,
// so the events of one navigation can be matched if they are filled with the same number.
const void* navigation_starting_vtbl() {
  static const ICoreWebView2NavigationStartingEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2NavigationStartingEventArgsVtbl>();
    uri_and_gesture(v);
    // Redirects are not modelled, so the answer is fixed.
    v.get_IsRedirected = [](ICoreWebView2NavigationStartingEventArgs*, BOOL* out) -> HRESULT {
      *out = FALSE;
      return S_OK;
    };
    v.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* out) -> HRESULT {
      *out = args(self)->cancel;
      return S_OK;
    };
    // Only stores the flag; stopping the navigation is up to the code that reads it after the
    // handler has run.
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

// Success and error status are separate fields and are returned as filled in. Nothing here derives
// one from the other, so whoever fills the arguments must keep them consistent.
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

// Carries the navigation id alone; the error page flag is always FALSE, even for a navigation that
// later completes with an error.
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

// Arguments for an intercepted request. The handler reads the request and answers by setting a
// response, either during the call or later after taking a deferral.
const void* resource_requested_vtbl() {
  static const ICoreWebView2WebResourceRequestedEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
    v.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                       ICoreWebView2WebResourceRequest** out) -> HRESULT {
      Request* r = args(self)->request;
      // The arguments keep their own reference, so the handler can release what it gets without
      // ending the request's life.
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
      // The arguments own a reference on whichever response was set last: the one being replaced
      // loses its reference and the new one gains one. The handler still has to release its own.
      release(a->response);
      a->response = reinterpret_cast<Response*>(value);
      add_ref(a->response);
      return S_OK;
    };
    v.GetDeferral = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                       ICoreWebView2Deferral** out) -> HRESULT { return give_deferral(self, out); };
    // Every request is reported as a document, whatever its address.
    v.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs*,
                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) -> HRESULT {
      *out = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

// Arguments for a message posted by a page. The flag message_is_text tells how the stored message
// is to be read: as plain text when set, or as JSON that is already serialized when not.
const void* message_received_vtbl() {
  static const ICoreWebView2WebMessageReceivedEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
    v.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) -> HRESULT {
      *out = hand_out(args(self)->source);
      return S_OK;
    };
    v.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* self,
                                LPWSTR* out) -> HRESULT {
      // A text message hello comes out as "hello" with the quotes included, while a JSON message
      // such as {"a":1} is returned as stored.
      Args* a = args(self);
      *out = hand_out(a->message_is_text ? L"\"" + a->message + L"\"" : a->message);
      return S_OK;
    };
    v.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs* self,
                                    LPWSTR* out) -> HRESULT {
      Args* a = args(self);
      // Only text can be read as a string. For other messages the out pointer is cleared before
      // failing, so a caller that frees it regardless passes null to CoTaskMemFree, which is
      // harmless.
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

// Arguments for a page asking to open a window. The handler may supply a view of its own through
// put_NewWindow, mark the request as handled, or take a deferral and decide later.
const void* new_window_vtbl() {
  static const ICoreWebView2NewWindowRequestedEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2NewWindowRequestedEventArgsVtbl>();
    uri_and_gesture(v);
    v.put_NewWindow = [](ICoreWebView2NewWindowRequestedEventArgs* self,
                         ICoreWebView2* value) -> HRESULT {
      Args* a = args(self);
      // Works like put_Response: the earlier view loses the arguments' reference and the new one
      // gains it, so the chosen view stays valid even if the handler releases its own reference.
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

// Arguments for a starting download. Cancel and handled are independent flags, so setting one does
// not change the other.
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

// Arguments for a permission request. Until the handler calls put_State, get_State returns the
// state the arguments were filled with, and the last value put wins.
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
// Serves as both the collection and its iterator; the function table passed to make decides which
// one an object is. The collection uses only sources, and at matters only for an iterator.
struct FrameList : Object {
  std::vector<std::wstring> sources;
  std::size_t at = 0;  // an iterator's position
};

// Describes a single frame. The name is always empty, so frames can be told apart only by their
// source.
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

// Walks a FrameList by index. The position is valid while it is below the number of sources; the
// position equal to that number means the end.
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
      // At the end, or with an empty list, this fails and leaves the out pointer untouched, so
      // callers should ask get_HasCurrent first.
      if (l->at >= l->sources.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
      // A new object is made on each call, so asking twice at the same position gives two separate
      // objects with the same source, each to be released.
      auto* f = make<FrameInfo>(frame_info_vtbl(), "ICoreWebView2FrameInfo");
      f->iids = {&IID_ICoreWebView2FrameInfo};
      f->source = l->sources[l->at];
      *out = reinterpret_cast<ICoreWebView2FrameInfo*>(f);
      return S_OK;
    };
    v.MoveNext = [](ICoreWebView2FrameInfoCollectionIterator* self, BOOL* out) -> HRESULT {
      FrameList* l = as<FrameList>(self);
      // The position never moves beyond the end. With two sources, the first call moves from 0 to
      // 1 and reports TRUE, the second moves to 2 and reports FALSE, and further calls stay at 2.
      if (l->at < l->sources.size()) ++l->at;
      *out = l->at < l->sources.size();
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

// Hands out iterators over the frames of a failed process.
const void* frame_collection_vtbl() {
  static const ICoreWebView2FrameInfoCollectionVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2FrameInfoCollectionVtbl>();
    v.GetIterator = [](ICoreWebView2FrameInfoCollection* self,
                       ICoreWebView2FrameInfoCollectionIterator** out) -> HRESULT {
      auto* it = make<FrameList>(frame_iterator_vtbl(), "ICoreWebView2FrameInfoCollectionIterator");
      it->iids = {&IID_ICoreWebView2FrameInfoCollectionIterator};
      // The iterator copies the sources and begins at 0, so it does not depend on the collection
      // staying alive and several iterators can advance independently.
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
  // The getters return what the arguments were filled with. The rules for each kind are not
  // enforced here, so the code that raises the event has to choose a fitting exit code and frame
  // list.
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
      // Each call builds a new collection from a copy of the frames. Without frames the caller
      // still gets a collection, not null, and its iterator has no current entry from the start.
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

// Arguments for the exit of the browser process, meant for handlers added with
// add_BrowserProcessExited. The exit kind is the only part that varies.
const void* browser_exited_vtbl() {
  static const ICoreWebView2BrowserProcessExitedEventArgsVtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2BrowserProcessExitedEventArgsVtbl>();
    v.get_BrowserProcessExitKind = [](ICoreWebView2BrowserProcessExitedEventArgs* self,
                                      COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* out) -> HRESULT {
      *out = args(self)->exit_kind;
      return S_OK;
    };
    // The id is the same for every event, so it cannot be used to tell one browser process from
    // another.
    v.get_BrowserProcessId = [](ICoreWebView2BrowserProcessExitedEventArgs*,
                                UINT32* out) -> HRESULT {
      *out = 4242;
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

// Arguments for a rejected server certificate. The error status is fixed, while the address,
// certificate and action come from the stored fields; the handler answers through put_Action, at
// once or under a deferral.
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
      // One reference goes to the handler and the arguments keep theirs, as with get_Request.
      add_ref(c);
      *out = reinterpret_cast<ICoreWebView2Certificate*>(c);
      return S_OK;
    };
    v.get_Action = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                      COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* out) -> HRESULT {
      *out = args(self)->action;
      return S_OK;
    };
    // Records the handler's choice, which get_Action then returns; the decision is not applied
    // here.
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

// The table, kind and iid must belong to the same interface, since nothing checks that they match.
// The address of iid is stored, not a copy, so it must refer to a constant that outlives the
// object, as the IID_ constants do; a temporary would leave a dangling pointer. The event name
// becomes the prefix of the deferral log lines.
Args* make_args(const void* vtbl, const char* kind, const IID& iid, std::string event) {
  Args* a = make<Args>(vtbl, kind);
  a->iids = {&iid};
  a->event = std::move(event);
  return a;
}

}  // namespace standin
