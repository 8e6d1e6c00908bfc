#pragma once
// The libcurl easy handle of one transfer, built from its prepared request: method, headers,
// body, redirects, time limits, proxy, trust roots and cookies, and the callbacks through which
// libcurl drives the transfer's phases (transfer.hpp). The handle's private pointer is the
// transfer. Network thread only.
#include <functional>
#include <string_view>

#include "shell/fetch/transfer.hpp"

namespace lumora::fetch {

class CaStore;
class CookieJar;

struct EasyContext {
  const CaStore* ca = nullptr;
  CookieJar* jar = nullptr;  // may be null: no cookies
  const std::function<bool(std::string_view)>* hop_allowed = nullptr;
};

// Sets t.wire.easy; false when libcurl could not make a handle.
bool build_easy(Transfer& t, const EasyContext& context);
// Frees the handle and its header list.
void release_easy(Transfer& t);
// The transfer of a handle (CURL*), from its private pointer.
Transfer* transfer_of(void* easy);
// The head of the header block just received goes to the waiting caller.
Deferred deliver_head(Transfer& t);

}  // namespace lumora::fetch
