// Loaded by WebKit into every web process of the program. Frames share their page's web process
// and its one script thread, so an embedded page that spins (`for (;;) {}`) would freeze the
// app's page with it. JavaScriptCore's execution time limit ends any script of a frame that
// runs longer than kFrameScriptLimitS; the view is told which frame it was ("frame-stopped", the
// frame's address), so the shell can keep that frame from coming back. Scripts of a window's
// own top document are never cut.
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "shell/host/gtk_malloc_arenas.hpp"

// JavaScriptCore's execution time limit: exported by the library, declared in its private
// header JSContextRefPrivate.h, which is not installed.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                         JSShouldTerminateCallback callback, void* context);
}

namespace {

// Long enough for any real player page's script, short enough that a heartbeat is never late.
constexpr double kFrameScriptLimitS = 1.0;

// A frame's document: its page and its address when its script context was made.
struct FrameDocument {
  GWeakRef page;
  std::string uri;
  FrameDocument(WebKitWebPage* p, const char* u) : uri(u ? u : "") { g_weak_ref_init(&page, p); }
  ~FrameDocument() { g_weak_ref_clear(&page); }
  FrameDocument(const FrameDocument&) = delete;
  FrameDocument& operator=(const FrameDocument&) = delete;
};

// Script contexts of frames (not of top documents), in the page's own world. An entry outlives
// its frame until the address is reused; a top document's new context is taken out at once.
std::unordered_map<JSGlobalContextRef, std::unique_ptr<FrameDocument>>& frame_contexts() {
  static std::unordered_map<JSGlobalContextRef, std::unique_ptr<FrameDocument>> contexts;
  return contexts;
}

struct Stopped {
  WebKitWebPage* page;  // a reference of its own
  std::string uri;
};

// After the script has been ended, outside the engine's termination path: tell the view.
gboolean report_stopped(gpointer data) {
  std::unique_ptr<Stopped> stopped(static_cast<Stopped*>(data));
  GVariant* uri = g_variant_new_string(stopped->uri.c_str());
  webkit_web_page_send_message_to_view(stopped->page, webkit_user_message_new("frame-stopped", uri),
                                       nullptr, nullptr, nullptr);
  g_object_unref(stopped->page);
  return G_SOURCE_REMOVE;
}

bool should_terminate(JSContextRef ctx, void*) {
  auto& contexts = frame_contexts();
  const auto found = contexts.find(JSContextGetGlobalContext(ctx));
  if (found == contexts.end()) return false;  // a top document: it keeps running
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&found->second->page));
  if (page) g_idle_add(report_stopped, new Stopped{page, found->second->uri});
  return true;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_context_for_script_world(frame, world);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!context) return;
  auto& contexts = frame_contexts();
  if (webkit_frame_is_main_frame(frame)) {
    contexts.erase(context);
  } else {
    contexts[context] = std::make_unique<FrameDocument>(page, webkit_frame_get_uri(frame));
  }
  // One limit for the process's one script engine; set again for each new context is harmless.
  JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(context), kFrameScriptLimitS,
                                      should_terminate, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  // Before any page: the players' threads are started later and take the cap.
  lumora::host::limit_malloc_arenas();
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
