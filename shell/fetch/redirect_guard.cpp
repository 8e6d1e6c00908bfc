/*
 * Both checks work out a URL, ask the transfer's hop check about it, and on refusal leave the
 * message in `t.wire.refused`. One judges the target a redirect names, the other the URL in use at
 * that moment.
 */
#include "shell/fetch/redirect_guard.hpp"

#include <curl/curl.h>

#include <string>

#include "shell/fetch/allow_list.hpp"
#include "shell/fetch/transfer.hpp"

namespace lumora::fetch {

namespace {

std::string refusal(const Transfer& t, std::string_view target) {
  return "error following redirect for url (" + t.request().url +
         "): url not allowed on the configured scope: " + std::string(target);
}

// With no hop check set, both functions let every URL pass.
bool checked(const Transfer& t) { return t.wire.hop_allowed && *t.wire.hop_allowed; }

const char* current_url(const Transfer& t) {
  char* url = nullptr;
  curl_easy_getinfo(static_cast<CURL*>(t.wire.easy), CURLINFO_EFFECTIVE_URL, &url);
  return url;
}

}  // namespace

bool redirect_allowed(Transfer& t, std::string_view location) {
  if (!checked(t)) return true;
  const char* current = current_url(t);
  // A relative Location needs the current URL as its base.
  auto target = redirect_target(current ? current : t.request().url, location);
  if (target && (*t.wire.hop_allowed)(*target)) return true;
  t.wire.refused = refusal(t, target ? *target : location);
  return false;
}

bool hop_allowed_now(Transfer& t) {
  if (!checked(t)) return true;
  const char* url = current_url(t);
  if (url && (*t.wire.hop_allowed)(url)) return true;
  // An earlier reason stays.
  if (!t.wire.refused) t.wire.refused = refusal(t, url ? url : "");
  return false;
}

}  // namespace lumora::fetch
