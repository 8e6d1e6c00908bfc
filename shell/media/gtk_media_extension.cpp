// Loaded by WebKit into every web process of the program, before the process first plays media
// (its GStreamer starts then): sets up that GStreamer for many small players, in the web
// processes only (nothing else the program starts sees these settings). It points GStreamer at
// the decoder tracer kept beside this module, and keeps media buffers in malloc instead of
// WebKit's own allocator, which GStreamer otherwise gets as its default: that allocator held
// about 2 MiB more per 160p player (media buffers are many, short-lived and of a few sizes).
#include <dlfcn.h>
#include <glib.h>
#include <webkit2/webkit-web-extension.h>

#include <string>

namespace {

constexpr char kTracer[] = "lumoradecoders";

// `value` + `separator` + what `name` held, or `value` alone.
void prepend_env(const char* name, const std::string& value, char separator) {
  const char* old = g_getenv(name);
  const std::string joined = old && *old ? value + separator + old : value;
  g_setenv(name, joined.c_str(), TRUE);
}

std::string own_folder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&own_folder), &info) || !info.dli_fname) return {};
  gchar* dir = g_path_get_dirname(info.dli_fname);
  std::string folder = dir;
  g_free(dir);
  return folder;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_setenv("WEBKIT_GST_DISABLE_FAST_MALLOC", "1", FALSE);
  const std::string folder = own_folder();
  if (folder.empty()) return;
  gchar* plugins = g_build_filename(folder.c_str(), "gstreamer", nullptr);
  const bool there = g_file_test(plugins, G_FILE_TEST_IS_DIR);
  if (there) {
    // GStreamer reads the versioned name instead of the plain one when it is set.
    prepend_env(g_getenv("GST_PLUGIN_PATH_1_0") ? "GST_PLUGIN_PATH_1_0" : "GST_PLUGIN_PATH",
                plugins, G_SEARCHPATH_SEPARATOR);
    prepend_env("GST_TRACERS", kTracer, ';');
  }
  g_free(plugins);
}
