// The baseline: a bare WebKitGTK window of the client's size loading a one-line page on the
// client's page background, with the same rendering policy as the client, and nothing else.
//   bench_bare_webview [--input]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // --input: a focused text field as well, whose caret blinks as a sign-in screen's does.
  const bool input = argc > 1 && g_strcmp0(argv[1], "--input") == 0;
  webkit_web_view_load_html(
      WEBKIT_WEB_VIEW(view),
      input ? "<body style=\"background:#0a0b10;color:#e7e9f0\">Lumora <input autofocus></body>"
            : "<body style=\"background:#0a0b10;color:#e7e9f0\">Lumora</body>",
      nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(settings);
  return 0;
}
