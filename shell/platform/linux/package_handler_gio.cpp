#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <string>

#include "shell/platform/package_handler.hpp"

namespace lumora::platform {

Result<void> open_with_type_handler(const std::filesystem::path& file,
                                    std::string_view content_type) {
  const std::string type(content_type);
  // must_support_uris FALSE: the file is local, any handler of the type will do.
  GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
  if (!app) return fail("no application is set to open " + type + " files");

  GFile* target = g_file_new_for_path(file.c_str());
  GList* files = g_list_append(nullptr, target);
  GError* error = nullptr;
  const bool launched = g_app_info_launch(app, files, nullptr, &error);
  std::string reason = launched ? "" : (error ? error->message : "unknown error");
  g_clear_error(&error);
  // A handler started over D-Bus gets its Open call queued on the session bus; the program
  // ends right after this, so the call is sent before returning.
  if (launched && G_IS_DESKTOP_APP_INFO(app) &&
      g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(app), "DBusActivatable")) {
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
  }
  g_list_free(files);
  g_object_unref(target);
  std::string name = g_app_info_get_display_name(app) ? g_app_info_get_display_name(app) : "";
  g_object_unref(app);
  if (!launched) return fail("cannot start " + name + " for " + file.string() + ": " + reason);
  return {};
}

}  // namespace lumora::platform
