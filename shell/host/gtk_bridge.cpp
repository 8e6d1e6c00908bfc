// Bridge transport on WebKitGTK. The message handler lives in an isolated script world whose
// only script (gtk_world.js) is injected into top frames of the app-local origin, so neither the
// page's own world nor any frame can reach it; shim.js gives the page window.__LUMORA__.
#include <string_view>

#include "shell/host/gtk_host.hpp"

namespace lumora::host {

extern const std::string_view bridge_shim_js;
extern const std::string_view bridge_world_js;

namespace {

constexpr const char* kHandler = "lumora";
constexpr const char* kWorld = "lumora-bridge";

void add_script(WebKitUserContentManager* content, std::string_view source, const char* world,
                bool app_only) {
  std::string text(source);
  static const char* const app_pages[] = {"lumora://app/*", nullptr};
  const char* const* allow = app_only ? app_pages : nullptr;
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               allow, nullptr)
            : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

gboolean script_message_cb(WebKitUserContentManager* content, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  static_cast<GtkHost*>(data)->on_script_message(content, value, reply);
  return TRUE;
}

// Keeps the reply and its JavaScript context alive until the answer (both are needed, or the
// web process side goes away under it).
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

}  // namespace

WebKitUserContentManager* GtkHost::new_content_manager() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const std::string& script : page_scripts()) add_script(content, script, nullptr, false);
  add_script(content, bridge_shim_js, nullptr, true);
  add_script(content, bridge_world_js, kWorld, true);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, kWorld);
  g_signal_connect(content, "script-message-with-reply-received::lumora",
                   G_CALLBACK(script_message_cb), this);
  return content;
}

void GtkHost::on_script_message(WebKitUserContentManager* content, JSCValue* value,
                                WebKitScriptMessageReply* reply) {
  GtkWin* win = find_by_content(content);
  if (!win || !on_message) {
    webkit_script_message_reply_return_error_message(reply, "no native side for this page");
    return;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "malformed bridge message: not text");
    return;
  }
  Message message;
  message.view = win->id;
  message.label = win->label;
  const char* uri = webkit_web_view_get_uri(win->view);
  message.uri = uri ? uri : "";
  // The handler is reachable only from the top frame's isolated world (see above).
  message.top_frame = true;
  gchar* body = jsc_value_to_string(value);
  message.body = body ? body : "";
  g_free(body);

  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  Answer answer;
  answer.value = [pending](std::string json) {
    // The GBytes takes the text over rather than copying it: byte answers run to megabytes.
    auto* owned = new std::string(std::move(json));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        owned);
    JSCValue* text = jsc_value_new_string_from_bytes(pending->context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(pending->reply, text);
    g_object_unref(text);
  };
  answer.failure = [pending](std::string message) {
    webkit_script_message_reply_return_error_message(pending->reply, message.c_str());
  };
  deliver(std::move(message), std::move(answer));
}

}  // namespace lumora::host
