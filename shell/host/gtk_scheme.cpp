// The app-local origin lumora://app/: answered from the compiled-in files.
#include "shell/host/gtk_host.hpp"

namespace lumora::host {

namespace {

// Ends the request with a not-found error, which the page sees as a failed load, not as a response
// with a status. WebKit keeps its own copy of the error, so ours is freed here. on_scheme returns
// right after each call, because a request is finished only once.
void finish_error(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

void GtkHost::on_scheme(WebKitURISchemeRequest* request) {
  const char* raw = webkit_uri_scheme_request_get_uri(request);
  std::string uri = raw ? raw : "";
  // Only the one host; lumora://other/ is not ours to answer.
  if (!is_app_uri(uri)) {
    finish_error(request, "unknown app-local address " + uri);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // True means the request has been dealt with; the compiled-in files are asked only for a path
  // not taken here.
  if (serve_body(request, path ? path : "")) return;
  if (!on_scheme_request) {
    finish_error(request, "no compiled-in files");
    return;
  }
  Result<SchemeResponse> file = on_scheme_request(path ? path : "");
  if (!file) {
    finish_error(request, file.error());
    return;
  }
  gsize size = file->body.size();
  // g_bytes_new copies the body: WebKit may read the stream after this function has returned and
  // `file` is gone.
  GBytes* bytes = g_bytes_new(file->body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
  // Also as a header: fetch().headers shows only what is in the header list.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
  // This takes over `headers`, so unlike the stream and the response they are not unreferenced
  // here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace lumora::host
