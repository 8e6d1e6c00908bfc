// WebDriver support for test builds: the driver starts the program, then asks for web views.
// Its first view is the main window's; later ones get windows of their own.
#include "shell/host/gtk_host.hpp"

#include <cstdio>

namespace lumora::host {

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkHost*>(data)->on_automation_view();
}

}  // namespace

void GtkHost::on_automation_started(WebKitAutomationSession* session) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, config_.app_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(config_.app_version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major),
                                      static_cast<guint64>(minor), static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), this);
}

WebKitWebView* GtkHost::on_automation_view() {
  if (!main_handed_to_driver_) {
    GtkWin* main = windows_.find("main");
    if (main && webkit_web_view_is_controlled_by_automation(main->view)) {
      main_handed_to_driver_ = true;
      return main->view;
    }
  }
  WindowOptions options;
  options.label = "automation-" + std::to_string(++automation_windows_);
  options.url = "about:blank";
  if (!open_window(options)) return nullptr;
  return windows_.find(options.label)->view;
}

}  // namespace lumora::host
