#include "shell/host/gtk_host.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/host/session_bus.hpp"

namespace lumora::host {

namespace {

// The GtkWin is freed inside window_destroyed, so nothing may touch win after that call.
void on_destroy(GtkWidget*, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->host->window_destroyed(win);
}

// The page asked to close (window.close(), or the driver did): the window goes.
void on_view_close(WebKitWebView*, gpointer data) {
  gtk_widget_destroy(static_cast<GtkWin*>(data)->window);
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(static_cast<GtkWin*>(data)->window), title ? title : "");
}

// An activated window (Alt-Tab, another window closing) gives its focus to the page, so that
// keys and the screen reader land in the page and not on the bare window.
void on_active(GtkWindow* window, GParamSpec*, gpointer data) {
  if (gtk_window_is_active(window))
    gtk_widget_grab_focus(GTK_WIDGET(static_cast<GtkWin*>(data)->view));
}

// Returning FALSE lets the key travel on to the page, while TRUE consumes it. The equal key counts
// as plus because many layouts have plus on its shifted position. Zooming in and out use the same
// factor, so one step undoes the other: 1.0 becomes 1.1, then 1.0 again.
gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  double zoom = webkit_web_view_get_zoom_level(win->view);
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      zoom *= 1.1;
      break;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      zoom /= 1.1;
      break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      zoom = 1.0;
      break;
    default:
      return FALSE;
  }
  webkit_web_view_set_zoom_level(win->view, zoom);
  return TRUE;
}

void scheme_request_cb(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<GtkHost*>(data)->on_scheme(request);
}

void on_automation(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  static_cast<GtkHost*>(data)->on_automation_started(session);
}

// Returns null for empty or undecodable data; otherwise the caller owns a reference and must
// release it. The loader owns the pixbuf it hands out, so the extra reference has to be taken
// before the loader is released.
GdkPixbuf* pixbuf_from_png(const std::string& png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

// With no session bus to be found, GLib still starts dbus-launch to look for one each time the
// web process wants the bus, which its media engine does for every new video element: a fork
// of the whole web process on its main thread, tens of ms with the page held (7 in 10 s with
// 200 tiles, measured). An address that names no bus ends the search at once; where a bus can
// be found, nothing changes. Set before GTK starts, so the web processes inherit it.
void stop_searching_for_a_missing_session_bus() {
  gchar* socket = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
  gchar* launcher = g_find_program_in_path("dbus-launch");
  const SessionBusClues clues{g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr,
                              g_file_test(socket, G_FILE_TEST_EXISTS) == TRUE, launcher != nullptr};
  g_free(socket);
  g_free(launcher);
  if (session_bus_unreachable(clues)) g_setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", TRUE);
}

}  // namespace

GtkHost::GtkHost(const HostConfig& config) : config_(config) {}

GtkHost::~GtkHost() {
  // Windows first: their destroy handlers still reach this object.
  destroy_all_windows();
  if (settings_) g_object_unref(settings_);
  if (app_pages_filter_) webkit_user_content_filter_unref(app_pages_filter_);
  if (https_only_filter_) webkit_user_content_filter_unref(https_only_filter_);
  if (context_) g_object_unref(context_);
}

Result<void> GtkHost::start() {
  stop_searching_for_a_missing_session_bus();
  if (!gtk_init_check(nullptr, nullptr)) {
    // GTK says nothing of its own here; the name tells a wrong DISPLAY from a dead server.
    const char* display = g_getenv("DISPLAY");
    return fail(display ? std::string("cannot open the display \"") + display + "\""
                        : std::string("cannot open the display: DISPLAY is not set"));
  }

  std::string data = config_.data_folder.string();
  std::string cache = (config_.data_folder / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  if (!manager) return fail("cannot create the web view's data store in " + data);
  // Without persistent storage, cookies would live only as long as the process.
  std::string cookies = (config_.data_folder / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  if (!context_) return fail("cannot create the web engine");

  // Without the frame guard a spinning frame still gets its page back, by the hang recovery.
  if (const std::string guard = frame_guard_folder(); !guard.empty()) {
    webkit_web_context_set_web_extensions_directory(context_, guard.c_str());
  } else {
    std::fprintf(stderr, "Lumora: the frame guard is not installed\n");
  }

  webkit_web_context_register_uri_scheme(context_, kAppScheme, scheme_request_cb, this, nullptr);
  // Secure and CORS-enabled, not local: local would break module scripts with crossorigin.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  // Only pages of the scheme itself may frame, open or link to the app's pages.
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, kAppScheme);
  refuse_downloads();

  if (!config_.dev_certificate_pem.empty()) {
    GError* error = nullptr;
    GTlsCertificate* cert =
        g_tls_certificate_new_from_pem(config_.dev_certificate_pem.c_str(), -1, &error);
    if (!cert) {
      std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      return fail("invalid development certificate: " + message);
    }
    // Pins this one certificate for the dev hosts; everything else keeps normal checks.
    for (const std::string& host : config_.dev_hosts) {
      webkit_web_context_allow_tls_certificate_for_host(context_, cert, host.c_str());
    }
    g_object_unref(cert);
  }

  if (config_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation), this);
    // The driver names its inspector server when it starts the program.
    driven_ = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  }

  settings_ = webkit_settings_new();
  // No GPU here: accelerated compositing through software GL costs about 5x the CPU.
  webkit_settings_set_hardware_acceleration_policy(settings_,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings_, config_.automation);

  if (GdkPixbuf* icon = pixbuf_from_png(config_.icon_png)) {
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
  return {};
}

Result<void> GtkHost::make_window(GtkWin& record, const WindowOptions& options) {
  GtkWin* win = &record;
  win->host = this;
  // Players start on their own here (a member goes live while the sound is on), never from a
  // click, so the browser rule that sound waits for a gesture would pause them: allow it.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  win->zoom_hotkeys = options.zoom_hotkeys;
  win->app_pages_only = options.app_pages_only;
  win->content = new_content_manager();
  win->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings_,
                   "user-content-manager", win->content, "website-policies", policies,
                   "is-controlled-by-automation", static_cast<gboolean>(driven_), nullptr));
  g_object_unref(policies);
  // Before it has a window: what was made so far goes (the base frees the label).
  auto unmake = [&](std::string reason) -> Result<void> {
    if (win->view) g_object_unref(g_object_ref_sink(win->view));
    g_object_unref(win->content);
    return fail(std::move(reason));
  };
  if (!win->view) return unmake("cannot create a web view");
  // Compiling turns the main loop (see below).
  auto https_only = https_only_filter();
  if (!https_only) return unmake(https_only.error());
  webkit_user_content_manager_add_filter(win->content, *https_only);
  if (options.app_pages_only) {
    // Compiling turns the main loop: only now, with the window's view registered, so that a
    // test driver's session served meanwhile is handed this view and not a blank one.
    auto filter = app_pages_filter();
    if (!filter) return unmake(filter.error());
    webkit_user_content_manager_add_filter(win->content, *filter);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  win->window = window;
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, options.title.empty() ? config_.app_name.c_str() : options.title.c_str());
  // The label as the X window role: tools and tests see which window is which.
  gtk_window_set_role(w, options.label.c_str());
  gtk_window_set_default_size(w, options.width, options.height);
  gtk_window_set_resizable(w, options.resizable);
  gtk_window_set_decorated(w, options.decorations);
  gtk_window_set_accept_focus(w, TRUE);
  gtk_window_set_focus_on_map(w, options.focus);
  if (options.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  // The web view's size request is what publishes the minimum size to the window manager.
  if (options.min_width || options.min_height) {
    gtk_widget_set_size_request(GTK_WIDGET(win->view), options.min_width.value_or(-1),
                                options.min_height.value_or(-1));
  }
  if (options.max_width || options.max_height) {
    GdkGeometry geometry{};
    geometry.max_width = options.max_width.value_or(G_MAXSHORT);
    geometry.max_height = options.max_height.value_or(G_MAXSHORT);
    gtk_window_set_geometry_hints(w, nullptr, &geometry, GDK_HINT_MAX_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(win->view));
  // The view's own accessible only holds the page's tree and has no states of its own: GTK
  // reports focus on it on each window activation, which a screen reader reads as a greyed-out
  // window. As a redundant object GTK leaves it out, and the page's focused control is reported.
  atk_object_set_role(gtk_widget_get_accessible(GTK_WIDGET(win->view)), ATK_ROLE_REDUNDANT_OBJECT);

  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), win);
  g_signal_connect(win->view, "close", G_CALLBACK(on_view_close), win);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), win);
  apply_navigation_policy(win);
  if (options.title_follows_document && options.title.empty()) {
    g_signal_connect(win->view, "notify::title", G_CALLBACK(on_title), win);
  }
  if (options.zoom_hotkeys) g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), win);
  win->url = load_target(options.url);
  watch_web_process(win);
  watch_frames(win);

  webkit_web_view_load_uri(win->view, win->url.c_str());
  if (options.maximized) gtk_window_maximize(w);
  if (options.fullscreen) gtk_window_fullscreen(w);
  if (options.visible) {
    gtk_widget_show_all(window);
    if (options.focus) gtk_window_present(w);
  } else {
    gtk_widget_show(GTK_WIDGET(win->view));
  }
  return {};
}

void GtkHost::destroy_window(GtkWin& win) { gtk_widget_destroy(win.window); }

bool GtkHost::present_window(const std::string& label) {
  GtkWin* win = windows_.find(label);
  if (!win) return false;
  gtk_window_present(GTK_WINDOW(win->window));
  gtk_widget_grab_focus(GTK_WIDGET(win->view));
  return true;
}

void GtkHost::evaluate(GtkWin& win, const std::string& script) {
  webkit_web_view_evaluate_javascript(win.view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs fn once, later, on the main loop, and may be called from other threads because GLib's
// source functions are thread-safe. The heap copy is deleted by the destroy notifier, also when
// the source is removed without having run. Default priority keeps posted work from waiting behind
// redraws, as ordinary idle work does.
void GtkHost::post(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkHost::run_loop() { gtk_main(); }

void GtkHost::stop_loop(int) { gtk_main_quit(); }

void GtkHost::release_window(GtkWin& win) {
  unwatch_web_process(&win);
  unwatch_frames(&win);
  g_object_unref(win.content);
}

GtkWin* GtkHost::find_by_content(WebKitUserContentManager* content) const {
  for (GtkWin* win : windows_.all()) {
    if (win->content == content) return win;
  }
  return nullptr;
}

Result<std::unique_ptr<Host>> create_host(const HostConfig& config) {
  auto host = std::make_unique<GtkHost>(config);
  if (auto started = host->start(); !started) return started.failure();
  return std::unique_ptr<Host>(std::move(host));
}

}  // namespace lumora::host
