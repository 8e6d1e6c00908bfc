// The environment and the controllers it makes, one web view each.
#include "standin.hpp"

namespace standin {

// Builds the function tables for a simulated WebView2 environment and its controllers, so that
// code written against the COM interfaces can be driven and observed by a test.
// CreateCoreWebView2Controller makes a view, its settings and a controller in one go, links them
// to each other and passes the controller to the handler through complete_later. The shared
// state() supplies the configured failure, interface count and version, and keeps a list of the
// views made. The controller owns one reference on its view and that list owns another, so a
// listed view can outlast its controller. Calls that change something on a controller are logged
// through record, while plain getters are not.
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
      // The call is logged before the state is checked, so a focus request on a closed view still
      // shows in the log although it fails.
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
      // Closing acts on the view; the controller's own reference to that view is given back later,
      // in controller_gone.
      close_view(view);
      return S_OK;
    };
    v.get_CoreWebView2 = [](ICoreWebView2Controller* self, ICoreWebView2** out) -> HRESULT {
      View* view = as<Controller>(self)->view;
      // The caller receives a reference of its own and must release it, as COM expects of an
      // interface returned through an out parameter.
      add_ref(view);
      *out = reinterpret_cast<ICoreWebView2*>(view);
      return S_OK;
    };
    return v;
  }();
  return &vt;
}

// Installed as the controller's destroy hook. It gives back the view reference the controller took
// over at creation, then deletes through the Controller type so that the right destructor runs.
// The view itself stays alive while the test's list or a caller of get_CoreWebView2 still holds
// it.
void controller_gone(Object* self) {
  auto* c = static_cast<Controller*>(self);
  release(c->view);
  delete c;
}

// The order matters: a view is given a prefix of this table, so each entry must come after the
// older interfaces. With an interface setting of 3, the view lists ICoreWebView2, ICoreWebView2_2
// and ICoreWebView2_3 and nothing newer.
const IID* const kViewInterfaces[] = {
    &IID_ICoreWebView2,    &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,
    &IID_ICoreWebView2_5,  &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,
    &IID_ICoreWebView2_9,  &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12,
    &IID_ICoreWebView2_13, &IID_ICoreWebView2_14,
};

const void* environment_vtbl() {
  // The lambda is invoked on the spot and fills the table once, on the first call; later calls
  // return the same address.
  static const ICoreWebView2Environment5Vtbl vt = [] {
    auto v = base_vtbl<ICoreWebView2Environment5Vtbl>();
    v.CreateCoreWebView2Controller =
        [](ICoreWebView2Environment5* self, HWND parent,
           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
      auto* env = as<Environment>(self);
      State& s = state();
      record("environment " + std::to_string(env->index) + ": CreateCoreWebView2Controller" +
             (IsWindow(parent) ? "" : " with no window"));
      // Failures reach the caller in two ways. A dead environment or a bad parent window fails the
      // call itself and the handler is not used, whereas a configured controller_failure goes to
      // the handler while the call returns S_OK.
      if (env->dead) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      if (!IsWindow(parent)) return E_INVALIDARG;
      if (FAILED(s.settings.controller_failure)) {
        complete_later(handler, s.settings.controller_failure, nullptr);
        return S_OK;
      }
      auto* view = make<View>(view_vtbl(), "ICoreWebView2_14");
      // Caps the setting at the length of the table, so a value of 20 gives 14 interfaces instead
      // of reading past the end.
      int levels = std::min<int>(s.settings.interfaces, std::size(kViewInterfaces));
      view->iids.assign(kViewInterfaces, kViewInterfaces + levels);
      // Numbering starts at 1 and relies on the view not being in the list yet: with two views
      // already there, this one becomes 3.
      view->index = static_cast<int>(s.views.size()) + 1;
      view->env = env;
      view->parent = parent;
      view->settings = make<WebSettings>(settings_vtbl(), "ICoreWebView2Settings");
      view->settings->iids = {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2,
                              &IID_ICoreWebView2Settings3};
      view->settings->view = view->index;
      // The view owns the reference that came with its settings object, so it has to be released
      // before the view is deleted.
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
      // This back pointer is not counted. The controller already holds a reference on the view,
      // and counting both directions would form a cycle that keeps both alive.
      view->controller = controller;
      // The last callback gives up the reference the controller was made with, so a handler that
      // wants to keep the controller needs one of its own.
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
      // The response keeps the stream beyond this call and therefore takes a reference; a null
      // stream is accepted and means no content.
      if (content) IStream_AddRef(content);
      r->status = status;
      // Null strings are stored as empty ones, because constructing a std::wstring from a null
      // pointer is undefined.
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
      // The token identifies the registration, not the handler: adding the same handler twice
      // gives two entries, two references and two tokens.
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
          // The reference taken on registration is released before the erase, which destroys the
          // entry holding the pointer. The loop must stop afterwards because the erase invalidates
          // the iterator. An unknown token changes nothing and still returns S_OK.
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

}  // namespace standin
