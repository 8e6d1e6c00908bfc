// Response bodies served to the page by its web view: the page's nativeFetch reads a large body
// with its own fetch from a one-time address of the app-local origin, so the bytes reach it as
// they arrive, with no text and no bridge answer on the way. An address names 128 random bits,
// is served once, only to the web view and document it was made for and never to a request that
// carries another origin, and does not keep its body alive: a released body is gone from it.
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "shell/host/gtk_host.hpp"

namespace lumora::host {

namespace {

constexpr std::string_view kBodyPrefix = "/.body/";

// What WebKit reads from: the source's pieces, handed out as it asks.
struct StreamState {
  std::weak_ptr<BodySource> source;
  std::vector<std::uint8_t> piece;
  std::size_t at = 0;
  bool ended = false;
  bool failed = false;
  std::string error;
  // The read waiting for the next piece.
  GTask* waiting = nullptr;
  void* buffer = nullptr;
  gsize count = 0;
  GCancellable* cancellable = nullptr;
  gulong cancel_handler = 0;
};

struct LumoraBodyStream {
  GInputStream parent_instance;
  std::shared_ptr<StreamState>* state;
};

struct LumoraBodyStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(LumoraBodyStream, lumora_body_stream, G_TYPE_INPUT_STREAM)

std::shared_ptr<StreamState> state_of(gpointer stream) {
  return *reinterpret_cast<LumoraBodyStream*>(stream)->state;
}

gssize take(StreamState& s, void* buffer, gsize count) {
  const gsize n = std::min<gsize>(count, s.piece.size() - s.at);
  std::memcpy(buffer, s.piece.data() + s.at, n);
  s.at += n;
  if (s.at == s.piece.size()) {
    std::vector<std::uint8_t>().swap(s.piece);
    s.at = 0;
  }
  return static_cast<gssize>(n);
}

bool has_answer(const StreamState& s) { return s.at < s.piece.size() || s.ended || s.failed; }

void answer(StreamState& s, GTask* task, void* buffer, gsize count) {
  if (s.at < s.piece.size()) {
    g_task_return_int(task, take(s, buffer, count));
  } else if (s.failed) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", s.error.c_str());
  } else {
    g_task_return_int(task, 0);
  }
}

// Completes the waiting read from what the state now holds. Touches nothing after the task
// goes: WebKit may drop the stream in its callback.
void settle(StreamState& s) {
  GTask* task = std::exchange(s.waiting, nullptr);
  if (!task) return;
  if (s.cancel_handler) g_cancellable_disconnect(s.cancellable, std::exchange(s.cancel_handler, 0));
  s.cancellable = nullptr;
  answer(s, task, s.buffer, s.count);
  g_object_unref(task);
}

void on_cancelled(GCancellable*, gpointer data) {
  auto s = static_cast<std::weak_ptr<StreamState>*>(data)->lock();
  if (!s || !s->waiting) return;
  GTask* task = std::exchange(s->waiting, nullptr);
  // Inside the signal the handler cannot be disconnected; it runs only once.
  s->cancel_handler = 0;
  s->cancellable = nullptr;
  g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_CANCELLED, "the read was cancelled");
  g_object_unref(task);
}

// A reader that stops before the end or a failure wants nothing more; after a failure the
// body stays, to tell the page why.
void abandon_if_early(StreamState& s) {
  auto source = s.source.lock();
  s.source.reset();
  if (source && !s.ended && !s.failed) source->abandon();
}

void read_async(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
                GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(stream, cancellable, callback, data);
  std::shared_ptr<StreamState> s = state_of(stream);
  if (g_task_return_error_if_cancelled(task)) {
    g_object_unref(task);
    return;
  }
  if (has_answer(*s)) {
    answer(*s, task, buffer, count);
    g_object_unref(task);
    return;
  }
  std::shared_ptr<BodySource> source = s->source.lock();
  if (!source) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "the body is gone");
    g_object_unref(task);
    return;
  }
  s->waiting = task;
  s->buffer = buffer;
  s->count = count;
  if (cancellable) {
    s->cancellable = cancellable;
    s->cancel_handler = g_cancellable_connect(
        cancellable, G_CALLBACK(on_cancelled), new std::weak_ptr<StreamState>(s),
        [](gpointer p) { delete static_cast<std::weak_ptr<StreamState>*>(p); });
  }
  std::weak_ptr<StreamState> weak = s;
  source->read([weak](BodySource::Piece piece) {
    auto s = weak.lock();
    if (!s) return;
    if (!piece) {
      s->failed = true;
      s->error = piece.error();
    } else if (piece->empty()) {
      s->ended = true;
    } else {
      s->piece = std::move(*piece);
      s->at = 0;
    }
    settle(*s);
  });
}

gssize read_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

gssize read_sync(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  std::shared_ptr<StreamState> s = state_of(stream);
  if (s->at < s->piece.size()) return take(*s, buffer, count);
  if (s->ended) return 0;
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                      "the body is read asynchronously");
  return -1;
}

gboolean close_sync(GInputStream* stream, GCancellable*, GError**) {
  abandon_if_early(*state_of(stream));
  return TRUE;
}

void close_async(GInputStream* stream, int, GCancellable* cancellable, GAsyncReadyCallback callback,
                 gpointer data) {
  abandon_if_early(*state_of(stream));
  GTask* task = g_task_new(stream, cancellable, callback, data);
  g_task_return_boolean(task, TRUE);
  g_object_unref(task);
}

gboolean close_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

void finalize(GObject* object) {
  auto* self = reinterpret_cast<LumoraBodyStream*>(object);
  abandon_if_early(**self->state);
  delete self->state;
  G_OBJECT_CLASS(lumora_body_stream_parent_class)->finalize(object);
}

void lumora_body_stream_class_init(LumoraBodyStreamClass* klass) {
  GInputStreamClass* input = G_INPUT_STREAM_CLASS(klass);
  input->read_fn = read_sync;
  input->read_async = read_async;
  input->read_finish = read_finish;
  input->close_fn = close_sync;
  input->close_async = close_async;
  input->close_finish = close_finish;
  G_OBJECT_CLASS(klass)->finalize = finalize;
}

void lumora_body_stream_init(LumoraBodyStream* self) {
  self->state = new std::shared_ptr<StreamState>(std::make_shared<StreamState>());
}

std::optional<std::string> random_name() {
  unsigned char bits[16];
  std::size_t got = 0;
  while (got < sizeof bits) {
    const ssize_t n = getrandom(bits + got, sizeof bits - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
  std::string name(2 * sizeof bits + 1, '\0');
  for (std::size_t i = 0; i < sizeof bits; ++i) std::snprintf(&name[2 * i], 3, "%02x", bits[i]);
  name.pop_back();
  return name;
}

void refuse(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such body");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

std::string GtkHost::serve_body_once(ViewId view, std::weak_ptr<BodySource> body) {
  GtkWin* win = windows_.find(view);
  std::optional<std::string> name = random_name();
  if (!win || !name) return {};
  // Released bodies leave their names here; they go as the next one comes.
  std::erase_if(win->served_bodies, [](const auto& entry) { return entry.second.expired(); });
  win->served_bodies.emplace(*name, std::move(body));
  return app_origin() + std::string(kBodyPrefix) + *name;
}

bool GtkHost::serve_body(WebKitURISchemeRequest* request, const std::string& path) {
  if (path.compare(0, kBodyPrefix.size(), kBodyPrefix) != 0) return false;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  GtkWin* win = nullptr;
  for (GtkWin* w : windows_.all()) {
    if (w->view == view) win = w;
  }
  std::weak_ptr<BodySource> body;
  if (win) {
    // Served once: the name is gone before a byte is sent.
    auto named = win->served_bodies.find(path.substr(kBodyPrefix.size()));
    if (named != win->served_bodies.end()) {
      body = std::move(named->second);
      win->served_bodies.erase(named);
    }
  }
  // Another origin's request (a frame of another site, say) carries its Origin.
  SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = asked ? soup_message_headers_get_one(asked, "Origin") : nullptr;
  if (body.expired() || (origin && origin != app_origin())) {
    refuse(request);
    return true;
  }
  GInputStream* stream = G_INPUT_STREAM(g_object_new(lumora_body_stream_get_type(), nullptr));
  state_of(stream)->source = std::move(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, -1);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/octet-stream");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  return true;
}

}  // namespace lumora::host
