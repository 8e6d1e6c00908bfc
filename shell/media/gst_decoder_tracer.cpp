// A GStreamer plugin loaded into the program's web processes only (the media extension points
// GStreamer at it): a tracer that gives each libav decoder one thread as it starts, after the
// engine has set its own count.
#include <gst/gst.h>

#include <string_view>

#include "shell/media/decoder_threads.hpp"

namespace {

struct DecoderTracer {
  GstTracer parent;
};
struct DecoderTracerClass {
  GstTracerClass parent_class;
};

GType decoder_tracer_get_type();
G_DEFINE_TYPE(DecoderTracer, decoder_tracer, GST_TYPE_TRACER)

// The decoder opens its codec when it first gets caps, in PAUSED: the count set here is read then.
void on_change_state(GObject*, GstClockTime, GstElement* element, GstStateChange transition) {
  if (transition != GST_STATE_CHANGE_READY_TO_PAUSED) return;
  GstElementFactory* factory = gst_element_get_factory(element);
  if (!factory) return;
  const auto threads = lumora::media::decoder_threads(GST_OBJECT_NAME(factory));
  if (!threads) return;
  if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads")) return;
  g_object_set(element, "max-threads", *threads, nullptr);
}

void decoder_tracer_init(DecoderTracer* self) {
  gst_tracing_register_hook(GST_TRACER(self), "element-change-state-pre",
                            G_CALLBACK(on_change_state));
}

void decoder_tracer_class_init(DecoderTracerClass*) {}

gboolean plugin_init(GstPlugin* plugin) {
  return gst_tracer_register(plugin, "lumoradecoders", decoder_tracer_get_type());
}

}  // namespace

// The plugin's source package, as GStreamer's registry lists it.
#define PACKAGE "lumora"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, lumoradecoders,
                  "Decoder threads of the program's web processes", plugin_init, "1.0",
                  "Proprietary", "lumora", "lumora")
