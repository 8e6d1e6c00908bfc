// Frames the window keeps out: an embedded page whose script the frame guard had to end (it
// spun), or whose load crashed the web process. The page learns them from
// `window.__LUMORA_STOPPED_FRAMES__` (set before its own scripts run, so a page loaded anew
// knows them from the start) and the "lumora-stopped-frames" event on window when the list
// grows; it does not frame them again.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/host/gtk_host.hpp"

namespace lumora::host {

namespace {

// A crash this soon after a navigation is laid at the navigation's door.
constexpr gint64 kBlameAfterNavigationUs = 10 * G_USEC_PER_SEC;

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), "frame-stopped") != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
  auto* win = static_cast<GtkWin*>(data);
  win->host->keep_frame_out(win, g_variant_get_string(parameters, nullptr), "ran a script too long",
                            true);
  return TRUE;
}

std::string stopped_frames_json(const GtkWin* win) {
  return nlohmann::json(win->stopped_frames).dump();
}

}  // namespace

std::string frame_guard_folder() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return {};
  gchar* dir = g_path_get_dirname(exe);
  g_free(exe);
  std::string found;
  // Beside the executable in a build tree; under lib/lumora once installed.
  for (const char* relative : {"web-extensions", "../lib/lumora/web-extensions"}) {
    gchar* folder = g_build_filename(dir, relative, nullptr);
    gchar* module = g_build_filename(folder, "lumora-frame-guard.so", nullptr);
    const bool there = g_file_test(module, G_FILE_TEST_IS_REGULAR);
    if (there && found.empty()) found = folder;
    g_free(module);
    g_free(folder);
  }
  g_free(dir);
  return found;
}

void GtkHost::watch_frames(GtkWin* win) {
  g_signal_connect(win->view, "user-message-received", G_CALLBACK(on_user_message), win);
}

void GtkHost::unwatch_frames(GtkWin* win) {
  if (win->stopped_frames_script) webkit_user_script_unref(win->stopped_frames_script);
  win->stopped_frames_script = nullptr;
}

void GtkHost::note_navigation(GtkWin* win, const char* uri) {
  win->last_navigation = uri ? uri : "";
  win->last_navigation_us = g_get_monotonic_time();
}

std::string GtkHost::crash_cause(const GtkWin* win) const {
  if (win->last_navigation.empty()) return {};
  if (g_get_monotonic_time() - win->last_navigation_us > kBlameAfterNavigationUs) return {};
  return win->last_navigation;
}

void GtkHost::keep_frame_out(GtkWin* win, const std::string& uri, const char* why,
                             bool page_showing) {
  if (uri.empty() || is_app_uri(uri)) return;
  for (const std::string& known : win->stopped_frames) {
    if (known == uri) return;
  }
  std::fprintf(stderr, "Lumora: a frame of window \"%s\" %s and is kept out: %s\n",
               win->label.c_str(), why, uri.c_str());
  std::fflush(stderr);
  win->stopped_frames.push_back(uri);
  const std::string list = stopped_frames_json(win);
  // For the pages to come...
  if (win->stopped_frames_script) {
    webkit_user_content_manager_remove_script(win->content, win->stopped_frames_script);
    webkit_user_script_unref(win->stopped_frames_script);
  }
  const std::string seed = "window.__LUMORA_STOPPED_FRAMES__ = " + list + ";";
  win->stopped_frames_script =
      webkit_user_script_new(seed.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(win->content, win->stopped_frames_script);
  // ...and for the one that is showing.
  if (page_showing)
    eval(win->id, seed + "window.dispatchEvent(new Event('lumora-stopped-frames'));");
}

}  // namespace lumora::host
