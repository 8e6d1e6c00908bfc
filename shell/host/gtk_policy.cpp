// Where windows may go and what they may keep. A window that stays on the app's own pages
// refuses every other top-level navigation; a link the user follows out of it goes to the
// system browser under the opener's rules. No window saves a download or opens another
// window by itself.
#include <string_view>

#include "shell/host/gtk_host.hpp"

namespace lumora::host {

namespace {

bool is_app_uri(const char* uri) { return host::is_app_uri(uri ? uri : ""); }

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* disposition =
      headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

void hand_to_opener(GtkWin* win, WebKitNavigationAction* action) {
  if (!win->app_pages_only || !webkit_navigation_action_is_user_gesture(action)) return;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && win->host->on_external_link) win->host->on_external_link(uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (!win->app_pages_only || is_app_uri(uri)) return FALSE;
      // A click on a link in the app's page that would leave it: the system browser's.
      // Frames (the embedded players) load freely; the top document is held at load start
      // and at the response below, since this decision does not say which frame it is for.
      if (webkit_navigation_action_get_navigation_type(action) ==
          WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        webkit_policy_decision_ignore(decision);
        hand_to_opener(win, action);
        return TRUE;
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      // target="_blank" and window.open: never a new window of ours.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      webkit_policy_decision_ignore(decision);
      hand_to_opener(win, action);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* r = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      WebKitURIResponse* response = webkit_response_policy_decision_get_response(r);
      // What the view cannot show it would save: refused.
      const bool download =
          !webkit_response_policy_decision_is_mime_type_supported(r) || is_attachment(response);
      const bool leaves_app = win->app_pages_only &&
                              webkit_response_policy_decision_is_main_frame_main_resource(r) &&
                              !is_app_uri(webkit_uri_response_get_uri(response));
      if (!download && !leaves_app) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
    // The top document is on its way somewhere else: stop before a byte of it arrives.
    if (win->app_pages_only && !is_app_uri(webkit_web_view_get_uri(view))) {
      webkit_web_view_stop_loading(view);
    }
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    if (win->host->on_page_changed) win->host->on_page_changed(win->id);
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

}  // namespace

void GtkHost::refuse_downloads() {
  g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void GtkHost::apply_navigation_policy(GtkWin* win) {
  g_signal_connect(win->view, "decide-policy", G_CALLBACK(on_decide_policy), win);
  g_signal_connect(win->view, "load-changed", G_CALLBACK(on_load_changed), win);
}

}  // namespace lumora::host
