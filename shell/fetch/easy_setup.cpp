/*
 * Sets up a libcurl easy handle for a transfer and supplies the callbacks that run while it is
 * performed. The pre-request callback can stop a hop; the header callback collects each response's
 * header block, stores its cookies and either waits for the next response of a redirect or
 * delivers the head; the write callback passes body bytes to the transfer. They share the state in
 * t.wire, where head_sent marks the step from head to body. The transfer must outlive its handle,
 * which holds plain pointers to it.
 */
#include "shell/fetch/easy_setup.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <string>

#include "shell/fetch/ca_store.hpp"
#include "shell/fetch/cookie_jar.hpp"
#include "shell/fetch/redirect_guard.hpp"
#include "shell/fetch/status_text.hpp"

namespace lumora::fetch {

namespace {

static_assert(sizeof(Transfer::Wire::error) >= CURL_ERROR_SIZE);

CURL* easy_of(const Transfer& t) { return static_cast<CURL*>(t.wire.easy); }

// With a limit of 0 a redirect is not followed: its 3xx response is delivered to the caller as the
// answer.
bool follows(const Transfer& t) { return t.request().max_redirections > 0; }

std::string effective_url(const Transfer& t) {
  // The string belongs to the easy handle, so it is returned as a copy that survives release_easy.
  char* url = nullptr;
  if (t.wire.easy && curl_easy_getinfo(easy_of(t), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
    return url;
  return t.request().url;
}

// Each hop's cookies go to the jar's record as that hop's URL set them.
void store_cookies(Transfer& t) {
  if (!t.wire.jar || !t.wire.block.has_set_cookie()) return;
  const std::string url = effective_url(t);
  for (const auto& [name, value] : t.wire.block.headers()) {
    if (name == "set-cookie") t.wire.jar->store(value, url);
  }
  t.wire.jar->schedule_save();
}

// The last word before each request leaves.
int on_prerequest(void* user, char*, char*, int, int) {
  return hop_allowed_now(*static_cast<Transfer*>(user)) ? CURL_PREREQFUNC_OK
                                                        : CURL_PREREQFUNC_ABORT;
}

// libcurl calls this once per header line, and any return value other than the line's length
// aborts the transfer. Nothing more happens until feed reports that the block is complete.
size_t on_header(char* buffer, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t len = size * count;
  if (t.wire.head_sent) return len;  // trailers
  std::string_view line(buffer, len);
  // A new status line means another response has begun, so the previous hop's mark must go. After
  // a 302 and then a 200, the 200's body would otherwise be thrown away in on_write.
  if (line.starts_with("HTTP/")) t.wire.presumed_redirect = false;
  if (!t.wire.block.feed(line)) return len;
  store_cookies(t);
  if (t.wire.block.status() / 100 == 1) return len;  // informational; the real head follows
  auto location = t.wire.block.location();
  // libcurl follows this one (or fails on the limit); the head is the last response's.
  if (follows(t) && is_redirect(t.wire.block.status()) && location) {
    if (!redirect_allowed(t, *location)) return 0;  // ends the transfer here
    t.wire.presumed_redirect = true;
    return len;
  }
  run(deliver_head(t));
  return len;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t len = size * count;
  // Body bytes can arrive before the head has gone out. Those of a followed redirect are
  // swallowed; for others the head is delivered first, so the caller sees the head before the
  // body.
  if (!t.wire.head_sent) {
    if (t.wire.presumed_redirect) return len;  // the body of a redirect being followed
    run(deliver_head(t));
  }
  auto [take, then] = t.body(data, len);
  run(then);
  switch (take) {
    case Transfer::Take::Taken:
      return len;
    case Transfer::Take::Full:
      return CURL_WRITEFUNC_PAUSE;  // libcurl keeps this data and offers it again on resume
    case Transfer::Take::Gone:
      break;
  }
  return 0;  // aborts the transfer
}

// HEAD is tested first, so a body given with it is not sent. GET with a body takes the POST path
// and then has its method name put back by CUSTOMREQUEST.
void set_method_and_body(CURL* e, const PreparedRequest& r) {
  const bool post_like = r.body || r.method == "POST";
  if (r.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (post_like) {
    static const char kEmpty[] = "";
    // libcurl keeps this pointer without copying, so the body must live as long as the handle, and
    // the empty string is static. A null pointer would make libcurl ask a read callback for the
    // data.
    const char* data =
        r.body && !r.body->empty() ? reinterpret_cast<const char*>(r.body->data()) : kEmpty;
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(r.body ? r.body->size() : 0));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, data);
    if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  } else if (r.method != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
}

// The caller owns the list and must free it. The content-type test relies on names that are
// already lower case.
curl_slist* header_list(const PreparedRequest& r) {
  curl_slist* list = nullptr;
  bool has_type = false;
  for (const auto& [name, value] : r.headers) {
    if (name == "content-type") has_type = true;
    // "name;" is libcurl's way to send a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  // A name with a colon and no value removes a header libcurl would add itself: here the Expect:
  // 100-continue of larger bodies, and below the form type it gives to POST data.
  list = curl_slist_append(list, "Expect:");
  if ((r.body || r.method == "POST") && !has_type) list = curl_slist_append(list, "Content-Type:");
  return list;
}

void set_proxy(CURL* e, const PreparedRequest& r) {
  // Only the request's own proxy record counts: "" stops libcurl reading proxy variables.
  if (!r.proxy) {
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    return;
  }
  curl_easy_setopt(e, CURLOPT_PROXY, r.proxy->url.c_str());
  if (r.proxy->username) {
    curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, r.proxy->username->c_str());
    curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
  }
  if (r.proxy->password) curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, r.proxy->password->c_str());
  if (!r.proxy->no_proxy.empty()) curl_easy_setopt(e, CURLOPT_NOPROXY, r.proxy->no_proxy.c_str());
}

}  // namespace

bool build_easy(Transfer& t, const EasyContext& context) {
  CURL* e = curl_easy_init();
  if (!e) return false;
  const PreparedRequest& r = t.request();
  t.wire.easy = e;
  t.wire.jar = context.jar;
  t.wire.hop_allowed = context.hop_allowed;
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  // The handle refers to the request's parsed URL instead of taking it over, so that URL must stay
  // in place until release_easy.
  curl_easy_setopt(e, CURLOPT_CURLU, r.parsed.get());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects may lead only to https, even when the first URL was http.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.wire.error.data());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &on_prerequest);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
  // Keeps a proxy's answer to CONNECT away from on_header, which would take its status line for
  // the server's response.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (follows(t)) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, r.max_redirections);
  }
  // 0 means libcurl's default of 300 seconds, so a requested 0 becomes 1 ms.
  if (r.connect_timeout_ms)
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, *r.connect_timeout_ms));
  if (context.ca) context.ca->apply(e);
  set_proxy(e, r);
  if (context.jar) context.jar->attach(e);
  curl_slist* headers = header_list(r);
  // libcurl does not copy the list; it is kept here so that release_easy can free it after the
  // handle.
  t.wire.header_list = headers;
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  set_method_and_body(e, r);
  return true;
}

// The handle goes before the list it points to. Clearing both pointers makes a second call
// harmless and tells the engine there is no handle left to resume.
void release_easy(Transfer& t) {
  if (t.wire.easy) curl_easy_cleanup(easy_of(t));
  if (t.wire.header_list) curl_slist_free_all(static_cast<curl_slist*>(t.wire.header_list));
  t.wire.easy = nullptr;
  t.wire.header_list = nullptr;
}

Transfer* transfer_of(void* easy) {
  char* p = nullptr;
  if (curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_PRIVATE, &p) != CURLE_OK) return nullptr;
  return reinterpret_cast<Transfer*>(p);
}

// Only builds the answer; the caller must run the returned Deferred. head_sent is set first and
// stays set even when the head is rejected, so the head is not delivered twice.
Deferred deliver_head(Transfer& t) {
  t.wire.head_sent = true;
  ResponseHead head;
  head.status = t.wire.block.status();
  head.status_text = std::string(status_text(head.status));
  head.url = effective_url(t);
  head.headers = t.wire.block.headers();
  bool utf8 = std::all_of(head.headers.begin(), head.headers.end(),
                          [](auto& h) { return valid_utf8(h.second); });
  // A head that can't be handed over ends the transfer (the write callback finds it gone).
  if (!utf8) return t.head(fail("invalid response header value: not valid UTF-8"));
  return t.head(std::move(head));
}

}  // namespace lumora::fetch
