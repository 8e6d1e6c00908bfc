// A window whose web process dies (a crash, the kernel's memory killer) or stops answering
// (a deadlock in the media engine has been seen) gets its page back by itself: a hung process
// is ended, and the page is loaded anew in a fresh one. The page's stored session signs the
// member in again. One log line per recovery.
#include <cstdio>
#include <string>

#include "shell/host/gtk_host.hpp"
#include "shell/platform/process_activity.hpp"

namespace lumora::host {

namespace {

constexpr guint kTickMs = 1000;
// A page that has not run a trivial script for this long while its process is stopped or sleeps
// without using the CPU is taken as hung: short enough that the page is back within 10 s. A
// page that is only slow (a dozen players starting on a busy small machine hold its thread for
// seconds, and an overloaded machine leaves it waiting for the CPU) is given up only after the
// longer limit.
constexpr gint64 kHungAfterUs = 3 * G_USEC_PER_SEC;
constexpr gint64 kBusyHungAfterUs = 20 * G_USEC_PER_SEC;
// From this late on, what the processes do is sampled every tick.
constexpr gint64 kLateAfterUs = 1 * G_USEC_PER_SEC;
// WebKit's own report must hold for this many ticks in a row.
constexpr int kUnresponsiveTicks = 2;
// After a (re)load the page gets time to come up before it is judged.
constexpr gint64 kQuietAfterLoadUs = 5 * G_USEC_PER_SEC;

const char* ending_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "ran out of memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended";
  }
  return "ended";
}

// This process's web processes, taken together: WebKit names no process per view.
platform::ChildActivity web_process_activity() {
  return platform::child_activity("WebKitWebProces");
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->host->web_process_ended(win, reason);
}

gboolean on_reload_due(gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->host->reload_after_recovery(win);
  return G_SOURCE_REMOVE;
}

gboolean on_tick(gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->host->ping_web_process(win);
  return G_SOURCE_CONTINUE;
}

void on_pong(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  // Cancelled: the window is gone, and `data` with it.
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  if (cancelled) return;
  // Any answer, a script error included, shows the page's thread is running.
  static_cast<GtkWin*>(data)->ping_in_flight = false;
}

}  // namespace

void GtkHost::watch_web_process(GtkWin* win) {
  win->ping_cancel = g_cancellable_new();
  win->quiet_until_us = g_get_monotonic_time() + kQuietAfterLoadUs;
  g_signal_connect(win->view, "web-process-terminated", G_CALLBACK(on_terminated), win);
  win->ping_timer = g_timeout_add(kTickMs, on_tick, win);
}

void GtkHost::unwatch_web_process(GtkWin* win) {
  if (win->ping_timer) g_source_remove(win->ping_timer);
  win->ping_timer = 0;
  if (win->reload_timer) g_source_remove(win->reload_timer);
  win->reload_timer = 0;
  if (win->view) g_signal_handlers_disconnect_by_data(win->view, win);
  if (win->ping_cancel) {
    g_cancellable_cancel(win->ping_cancel);
    g_object_unref(win->ping_cancel);
    win->ping_cancel = nullptr;
  }
}

void GtkHost::ping_web_process(GtkWin* win) {
  const gint64 now = g_get_monotonic_time();
  if (quitting() || win->restart_reason || win->reload_timer || now < win->quiet_until_us) return;
  win->unresponsive_ticks =
      webkit_web_view_get_is_web_process_responsive(win->view) ? 0 : win->unresponsive_ticks + 1;
  const gint64 waited = win->ping_in_flight ? now - win->ping_sent_us : 0;
  // A page that does not answer is hung when its processes are stopped, or sleep without
  // using the CPU (a deadlock); while a thread runs or waits for the CPU it is only slow. The
  // processes are looked at only while an answer is late: a page that answers costs nothing.
  bool idle = false;
  bool stopped = false;
  if (waited >= kLateAfterUs || win->unresponsive_ticks > 0) {
    platform::ChildActivity activity = web_process_activity();
    stopped = activity.stopped;
    idle = stopped || (win->web_sample && !activity.runnable &&
                       platform::ticks_used_since(*win->web_sample, activity) <= 1);
    win->web_sample = std::move(activity);
  } else {
    win->web_sample.reset();  // no sample to compare the next one with
  }
  const char* hung = nullptr;
  if (waited > kHungAfterUs && idle) {
    hung = stopped ? "stopped answering (stopped)" : "stopped answering (idle)";
  } else if (waited > kBusyHungAfterUs) {
    hung = "stopped answering for 20 s though busy";
  } else if (win->unresponsive_ticks >= kUnresponsiveTicks && idle) {
    hung = "was reported unresponsive (idle)";
  }
  if (hung) {
    win->restart_reason = hung;
    // Ends the process (even a stopped one); "web-process-terminated" then reloads the page.
    webkit_web_view_terminate_web_process(win->view);
    return;
  }
  if (win->ping_in_flight) return;
  win->ping_in_flight = true;
  win->ping_sent_us = now;
  webkit_web_view_evaluate_javascript(win->view, "0", -1, nullptr, nullptr, win->ping_cancel,
                                      on_pong, win);
}

void GtkHost::web_process_ended(GtkWin* win, WebKitWebProcessTerminationReason reason) {
  if (quitting()) return;
  const gint64 now = g_get_monotonic_time();
  const bool hung = win->restart_reason != nullptr;
  const char* what = hung ? win->restart_reason : ending_text(reason);
  std::fprintf(stderr, "Lumora: the web process of window \"%s\" %s; its page is loaded anew\n",
               win->label.c_str(), what);
  std::fflush(stderr);
  win->restart_reason = nullptr;
  win->ping_in_flight = false;
  win->unresponsive_ticks = 0;
  // The page's native handles went with it; the new page starts without any.
  if (on_view_gone) on_view_gone(win->id);
  // A crash right after a frame's navigation (WebKit 2.50 crashes on a frame redirected to a
  // file: address, before any policy is asked): that frame stays out of the page to come.
  if (!hung && reason == WEBKIT_WEB_PROCESS_CRASHED && win->app_pages_only) {
    keep_frame_out(win, crash_cause(win), "crashed the web process", false);
  }
  // A window's own page that takes its process down as it loads (WebKit 2.50 crashes on a
  // redirect to a file: address) is not loaded again: the error page offers a retry.
  if (!hung && reason == WEBKIT_WEB_PROCESS_CRASHED && !win->app_pages_only &&
      !crash_cause(win).empty()) {
    const std::string cause = crash_cause(win);
    win->last_navigation.clear();
    show_unreachable(win, cause);
    return;
  }
  win->last_navigation.clear();
  // Recoveries in quick succession are spaced out: 0, 1, 2, 4 ... 60 s.
  const guint delay_ms = win->recovery_pace.next_wait_ms(now);
  if (win->reload_timer) g_source_remove(win->reload_timer);
  win->reload_timer = g_timeout_add(delay_ms, on_reload_due, win);
}

void GtkHost::reload_after_recovery(GtkWin* win) {
  win->reload_timer = 0;
  win->quiet_until_us = g_get_monotonic_time() + kQuietAfterLoadUs;
  const char* uri = webkit_web_view_get_uri(win->view);
  const std::string target = uri && *uri ? uri : win->url;
  webkit_web_view_load_uri(win->view, target.c_str());
}

}  // namespace lumora::host
