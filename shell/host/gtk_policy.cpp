// Where windows may go and what they may keep, by the shared rule (navigation.cpp). A window
// that stays on the app's own pages refuses every other top-level navigation; a link the user
// follows out of it goes to the system browser under the opener's rules. No window saves a
// download or opens another window by itself.
//
// WebKitGTK's navigation decision does not say which frame it is for, and the players' frames
// must load web pages. So the decision refuses what no frame may load either and what a click
// would take out of the window; the top document is held by content rules of the window's
// content manager, which WebKit applies to top-frame loads in the web process before their
// request is sent, and once more at load start and at the response below.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>

#include "shell/core/ascii.hpp"
#include "shell/host/gtk_host.hpp"
#include "shell/host/navigation.hpp"

namespace lumora::host {

extern const std::string_view unreachable_page_html;

namespace {

bool is_app_uri(const char* uri) { return host::is_app_uri(uri ? uri : ""); }

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* disposition =
      headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

const char* uri_of(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

NavigationVerdict decide(GtkWin* win, WebKitNavigationAction* action, NavigationTarget target) {
  return decide_navigation({uri_of(action), target, win->app_pages_only,
                            webkit_navigation_action_is_user_gesture(action) != FALSE, false});
}

// Ignores the navigation; the system browser takes it when the rule says so.
gboolean refuse(GtkWin* win, WebKitPolicyDecision* decision, WebKitNavigationAction* action,
                NavigationVerdict verdict) {
  webkit_policy_decision_ignore(decision);
  if (verdict == NavigationVerdict::hand_to_opener && win->host->on_external_link) {
    win->host->on_external_link(uri_of(action));
  }
  return TRUE;
}

// Blocks top-frame documents, then lets the app's own pages through ("ignore-previous-rules"
// applies to the rules before it). Content-rule expressions have no alternation: one rule per
// form of an app page's address.
std::string app_pages_rules() {
  const std::string app = std::string("^") + kAppScheme + "://" + kAppHost;
  std::string rules =
      R"([{"trigger":{"url-filter":".*","resource-type":["document"],"load-context":["top-frame"]},)"
      R"("action":{"type":"block"}})";
  for (const char* rest : {"/", "[?#]"}) {
    rules += R"(,{"trigger":{"url-filter":")" + app + rest +
             R"("},"action":{"type":"ignore-previous-rules"}})";
  }
  return rules + "]";
}

// Every window is https only: no document, frame, picture, media, fetch, beacon or socket of any
// page goes out over plain http or ws, whoever names the address (a feed, a playlist, a page).
std::string https_only_rules() {
  return R"([{"trigger":{"url-filter":"^http:"},"action":{"type":"block"}},)"
         R"({"trigger":{"url-filter":"^ws:"},"action":{"type":"block"}}])";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      win->host->note_navigation(win, uri_of(action));
      NavigationVerdict top = decide(win, action, NavigationTarget::top_document);
      // A click on a link in the app's page that would leave it: the system browser's.
      if (win->app_pages_only && top != NavigationVerdict::allow &&
          webkit_navigation_action_get_navigation_type(action) ==
              WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        return refuse(win, decision, action, top);
      }
      if (top == NavigationVerdict::allow ||
          decide(win, action, NavigationTarget::frame) == NavigationVerdict::allow) {
        return FALSE;  // the content rules hold a top document that may not go there
      }
      return refuse(win, decision, action, NavigationVerdict::refuse);
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      // target="_blank" and window.open: never a new window of ours.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      return refuse(win, decision, action, decide(win, action, NavigationTarget::new_window));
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
    win->served_bodies.clear();  // they were the old document's
    if (win->host->on_page_changed) win->host->on_page_changed(win->id);
  }
}

// A top document the content rules blocked: the main window keeps its page, without an error
// page in its place. Another window whose page could not be reached (Kick down, no network)
// shows the program's own error page with a retry instead of the engine's bare line.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  if (win->app_pages_only) return !is_app_uri(uri);
  // Left for another page, or refused by the rules: nothing failed.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;
  }
  win->host->show_unreachable(win, uri ? uri : "");
  return TRUE;
}

struct UnreachablePage {
  GtkHost* host;
  std::string label;
  std::string uri;
};

void on_language_known(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<UnreachablePage> page(static_cast<UnreachablePage*>(data));
  std::string language = "pt-br";
  if (source) {
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    if (value && jsc_value_is_string(value)) {
      gchar* text = jsc_value_to_string(value);
      if (text && *text) language = text;
      g_free(text);
    }
    if (value) g_object_unref(value);
  }
  page->host->load_unreachable(page->label, page->uri, language);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

using FilterOutcome = std::pair<WebKitUserContentFilter*, GError*>;

void finish_filter(FilterOutcome* out) {
  if (!out->first && !out->second) {
    out->second = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "no filter");
  }
}

void on_filter_saved(GObject* store, GAsyncResult* result, gpointer data) {
  auto* out = static_cast<FilterOutcome*>(data);
  out->first = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store),
                                                            result, &out->second);
  finish_filter(out);
}

void on_filter_loaded(GObject* store, GAsyncResult* result, gpointer data) {
  auto* out = static_cast<FilterOutcome*>(data);
  out->first = webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store),
                                                            result, &out->second);
  finish_filter(out);
}

// The stored rules are found again by a name that changes with their text (FNV-1a), so a
// build with other rules compiles its own.
std::string filter_identifier(const char* name, std::string_view rules) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : rules) hash = (hash ^ c) * 1099511628211ULL;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(name) + "-" + hex;
}

// Waits for one step of the store; the window's first page must not load without the rules.
FilterOutcome run_filter_step(const std::function<void(FilterOutcome*)>& step) {
  FilterOutcome out{nullptr, nullptr};
  step(&out);
  while (!out.first && !out.second) g_main_context_iteration(nullptr, TRUE);
  return out;
}

}  // namespace

Result<WebKitUserContentFilter*> GtkHost::content_filter(const char* name, const std::string& rules,
                                                         WebKitUserContentFilter*& compiled) {
  if (compiled) return compiled;
  // WebKit keeps the compiled rules in a folder; the data folder's cache holds them. Rules
  // compiled at an earlier start are loaded instead of compiled again.
  std::string folder = (config_.data_folder / "cache" / "content-rules").string();
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
  std::string id = filter_identifier(name, rules);
  FilterOutcome out = run_filter_step([&](FilterOutcome* o) {
    webkit_user_content_filter_store_load(store, id.c_str(), nullptr, on_filter_loaded, o);
  });
  if (!out.first) {
    g_error_free(out.second);
    GBytes* source = g_bytes_new(rules.data(), rules.size());
    out = run_filter_step([&](FilterOutcome* o) {
      webkit_user_content_filter_store_save(store, id.c_str(), source, nullptr, on_filter_saved, o);
    });
    g_bytes_unref(source);
  }
  g_object_unref(store);
  if (!out.first) {
    std::string message = out.second->message;
    g_error_free(out.second);
    return fail(std::string("cannot compile the content rules \"") + name + "\": " + message);
  }
  compiled = out.first;
  return compiled;
}

Result<WebKitUserContentFilter*> GtkHost::app_pages_filter() {
  return content_filter("app-pages-only", app_pages_rules(), app_pages_filter_);
}

Result<WebKitUserContentFilter*> GtkHost::https_only_filter() {
  return content_filter("https-only", https_only_rules(), https_only_filter_);
}

void GtkHost::show_unreachable(GtkWin* win, const std::string& uri) {
  if (!istarts_with(uri, "https://")) return;
  // In the language the member chose: the main window's page holds it.
  GtkWin* main = nullptr;
  for (GtkWin* w : windows_.all()) {
    if (w->ends_app) main = w;
  }
  auto* pending = new UnreachablePage{this, win->label, uri};
  if (!main) return on_language_known(nullptr, nullptr, pending);
  webkit_web_view_evaluate_javascript(main->view, "document.documentElement.lang", -1, nullptr,
                                      nullptr, nullptr, on_language_known, pending);
}

void GtkHost::load_unreachable(const std::string& label, const std::string& uri,
                               const std::string& language) {
  GtkWin* win = windows_.find(label);
  if (!win) return;
  std::string page(unreachable_page_html);
  for (auto [mark, value] :
       {std::pair{std::string("@FAILED@"), uri}, std::pair{std::string("@LANGUAGE@"), language}}) {
    gchar* escaped = g_markup_escape_text(value.c_str(), -1);
    page.replace(page.find(mark), mark.size(), escaped);
    g_free(escaped);
  }
  webkit_web_view_load_alternate_html(win->view, page.c_str(), uri.c_str(), nullptr);
}

void GtkHost::refuse_downloads() {
  g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void GtkHost::apply_navigation_policy(GtkWin* win) {
  g_signal_connect(win->view, "decide-policy", G_CALLBACK(on_decide_policy), win);
  g_signal_connect(win->view, "load-changed", G_CALLBACK(on_load_changed), win);
  g_signal_connect(win->view, "load-failed", G_CALLBACK(on_load_failed), win);
}

}  // namespace lumora::host
