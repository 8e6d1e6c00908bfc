#pragma once
// The WebKitGTK 4.1 backend of the host. Private to shell/host: the only code that sees GTK.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/host/host_base.hpp"
#include "shell/host/recovery_pace.hpp"
#include "shell/platform/process_activity.hpp"

namespace lumora::host {

class GtkHost;

struct GtkWin : WindowRecord {
  GtkHost* host = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool zoom_hotkeys = false;
  bool app_pages_only = false;  // gtk_policy.cpp
  // gtk_recovery.cpp: the web process is pinged; one that stops answering is restarted.
  std::string url;  // what the window was opened on
  GCancellable* ping_cancel = nullptr;
  guint ping_timer = 0;
  gint64 ping_sent_us = 0;
  gint64 quiet_until_us = 0;
  bool ping_in_flight = false;
  int unresponsive_ticks = 0;
  std::optional<platform::ChildActivity> web_sample;  // the last, while an answer is late
  const char* restart_reason = nullptr;
  // Recoveries that follow one another quickly wait longer each time.
  RecoveryPace recovery_pace;
  guint reload_timer = 0;
  // gtk_frames.cpp: frames kept out of the window's pages, and the last navigation, which a
  // crash right after it is blamed on.
  std::vector<std::string> stopped_frames;
  WebKitUserScript* stopped_frames_script = nullptr;
  std::string last_navigation;
  gint64 last_navigation_us = 0;
  // gtk_body_stream.cpp: bodies the current document may fetch once, by one-time name.
  std::map<std::string, std::weak_ptr<BodySource>> served_bodies;
};

// The folder holding the frame guard that WebKit loads into the web processes; empty when it
// is not installed.
std::string frame_guard_folder();

class GtkHost final : public HostBase<GtkWin> {
 public:
  explicit GtkHost(const HostConfig& config);
  ~GtkHost() override;
  Result<void> start();

  bool present_window(const std::string& label) override;
  void post(std::function<void()> fn) override;
  std::string serve_body_once(ViewId view, std::weak_ptr<BodySource> body) override;

  // gtk_bridge.cpp
  WebKitUserContentManager* new_content_manager();
  void on_script_message(WebKitUserContentManager* content, JSCValue* value,
                         WebKitScriptMessageReply* reply);
  // gtk_scheme.cpp
  void on_scheme(WebKitURISchemeRequest* request);
  // gtk_body_stream.cpp. False: the path names no served body.
  bool serve_body(WebKitURISchemeRequest* request, const std::string& path);
  // gtk_policy.cpp: where a window may navigate; downloads refused everywhere.
  void apply_navigation_policy(GtkWin* win);
  void refuse_downloads();
  // The program's error page, with a retry, in place of a page that could not be reached.
  void show_unreachable(GtkWin* win, const std::string& uri);
  void load_unreachable(const std::string& label, const std::string& uri,
                        const std::string& language);
  // Content rules that block, in the web process and before any request, every top-document
  // load of an app_pages_only window that is not an app page. Compiled at the first call,
  // which turns the main loop until they are ready.
  Result<WebKitUserContentFilter*> app_pages_filter();
  // Content rules of every window: no load over plain http or ws.
  Result<WebKitUserContentFilter*> https_only_filter();
  Result<WebKitUserContentFilter*> content_filter(const char* name, const std::string& rules,
                                                  WebKitUserContentFilter*& compiled);
  // gtk_automation.cpp
  void on_automation_started(WebKitAutomationSession* session);
  WebKitWebView* on_automation_view();
  // gtk_recovery.cpp: a window whose web process hangs or dies gets its page back by itself.
  void watch_web_process(GtkWin* win);
  void unwatch_web_process(GtkWin* win);
  void ping_web_process(GtkWin* win);
  void web_process_ended(GtkWin* win, WebKitWebProcessTerminationReason reason);
  void reload_after_recovery(GtkWin* win);
  // gtk_frames.cpp
  void watch_frames(GtkWin* win);
  void unwatch_frames(GtkWin* win);
  void note_navigation(GtkWin* win, const char* uri);
  std::string crash_cause(const GtkWin* win) const;
  void keep_frame_out(GtkWin* win, const std::string& uri, const char* why, bool page_showing);

  void window_destroyed(GtkWin* win) { window_ended(win); }
  GtkWin* find_by_content(WebKitUserContentManager* content) const;

 private:
  Result<void> make_window(GtkWin& win, const WindowOptions& options) override;
  void destroy_window(GtkWin& win) override;
  void release_window(GtkWin& win) override;
  void evaluate(GtkWin& win, const std::string& script) override;
  void run_loop() override;
  void stop_loop(int code) override;

  HostConfig config_;
  WebKitWebContext* context_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  WebKitUserContentFilter* app_pages_filter_ = nullptr;
  WebKitUserContentFilter* https_only_filter_ = nullptr;
  // Test builds started by the WebDriver: views are built for automation, and the session's
  // first view is the main window's.
  bool driven_ = false;
  bool main_handed_to_driver_ = false;
  int automation_windows_ = 0;
};

}  // namespace lumora::host
