/*
 * Turns JSON arguments into a checked PreparedRequest, or into a failure for the first fault
 * found. The shapes of most fields are checked first, then headers and method, then the URL by its
 * scheme, and the proxy last; this order decides which error a request with several faults gets.
 * The helpers tell a missing or null optional field, which leaves a default, from one of the wrong
 * type, which fails.
 */
#include "shell/fetch/native_request.hpp"

#include <algorithm>

#include "shell/fetch/allow_list.hpp"

namespace lumora::fetch {

namespace {

using Json = nlohmann::json;

Failure bad(std::string_view field) { return fail("invalid argument: " + std::string(field)); }

std::optional<std::string> scheme_of(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme(url.substr(0, colon));
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char& c : scheme) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // bytes above 127.
    auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return std::nullopt;
    c = static_cast<char>(std::tolower(u));
  }
  return scheme;
}

// Three outcomes: a failure for a wrong type or range, an empty optional for a missing or null
// field, and otherwise the number. Callers must test the Result before looking at the optional
// inside.
Result<std::optional<long>> unsigned_field(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::optional<long>{};
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<long long>() >= 0)) {
    return bad(name);
  }
  auto v = it->get<unsigned long long>();
  // The largest value a 32-bit long holds, so the cast below is exact on every platform:
  // 2147483647 passes and 2147483648 fails.
  if (v > 0x7fffffffULL) return bad(name);
  return std::optional<long>(static_cast<long>(v));
}

// The string at `key`, or null when it is missing or not a string. Every lookup goes through
// find(): operator[] on a const record is undefined for a missing key.
const std::string* string_at(const Json& record, const char* key) {
  if (!record.is_object()) return nullptr;
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

Result<Proxy> proxy_entry(const Json& v) {
  Proxy p;
  if (v.is_string()) {
    p.url = v.get<std::string>();
    return p;
  }
  // string_at gives null for anything but an object, so the find calls below run on objects only.
  const std::string* url = string_at(v, "url");
  if (!url) return bad("proxy");
  p.url = *url;
  if (auto auth = v.find("basicAuth"); auth != v.end() && !auth->is_null()) {
    const std::string* username = string_at(*auth, "username");
    const std::string* password = string_at(*auth, "password");
    if (!username || !password) return bad("proxy.basicAuth");
    p.username = *username;
    p.password = *password;
  }
  if (auto np = v.find("noProxy"); np != v.end() && !np->is_null()) {
    if (!np->is_string()) return bad("proxy.noProxy");
    p.no_proxy = np->get<std::string>();
  }
  return p;
}

// The scheme's own entry wins over `all`.
Result<std::optional<Proxy>> proxy_for(const Json& args, const std::string& scheme) {
  auto it = args.find("proxy");
  if (it == args.end() || it->is_null()) return std::optional<Proxy>{};
  if (!it->is_object()) return bad("proxy");
  std::optional<Proxy> chosen;
  // "all" comes first so that the scheme's entry can replace it. For https with all = A and https
  // = B, A is chosen and then B. An entry for the other scheme is not used, but a malformed one
  // still fails the request.
  for (const char* key : {"all", "http", "https"}) {
    auto e = it->find(key);
    if (e == it->end() || e->is_null()) continue;
    auto p = proxy_entry(*e);
    if (!p) return Failure{p.error()};
    if (std::string_view(key) == "all" ? !chosen : key == scheme) chosen = std::move(*p);
  }
  return chosen;
}

}  // namespace

Result<PreparedRequest> prepare_request(const Json& args, std::string_view origin,
                                        std::string_view allowed_host) {
  if (!args.is_object()) return bad("request");
  PreparedRequest req;
  const std::string* method = string_at(args, "method");
  if (!method) return bad("method");
  const std::string* url = string_at(args, "url");
  if (!url) return bad("url");
  req.method = *method;
  req.url = *url;

  HeaderList given;
  if (auto h = args.find("headers"); h != args.end() && !h->is_null()) {
    if (!h->is_array()) return bad("headers");
    for (const Json& pair : *h) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return bad("headers");
      }
      given.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  if (auto d = args.find("data"); d != args.end() && !d->is_null()) {
    if (!d->is_array()) return bad("data");
    std::vector<std::uint8_t> body;
    body.reserve(d->size());
    for (const Json& b : *d) {
      // Fractions, negative numbers and values above 255 are refused instead of being cut down to
      // a byte.
      if (!b.is_number_integer() || b.get<long long>() < 0 || b.get<long long>() > 255)
        return bad("data");
      body.push_back(static_cast<std::uint8_t>(b.get<int>()));
    }
    // An empty array still makes a body, of length zero, which is not the same as no body: it
    // makes even a GET take the POST path when the handle is set up.
    req.body = std::move(body);
  }
  auto max_redirections = unsigned_field(args, "maxRedirections");
  if (!max_redirections) return Failure{max_redirections.error()};
  auto connect_timeout = unsigned_field(args, "connectTimeout");
  if (!connect_timeout) return Failure{connect_timeout.error()};

  auto headers = page_headers(given);
  if (!headers) return Failure{headers.error()};
  if (!valid_method(req.method)) return fail("invalid HTTP method");

  auto scheme = scheme_of(req.url);
  // An empty optional equals none of these strings, so a URL without a scheme ends in the last
  // branch.
  if (scheme == "http" || scheme == "https") {
    if (!http_url_allowed(req.url, allowed_host)) {
      return fail("url not allowed on the configured scope: " + req.url);
    }
    req.parsed = parse_url(req.url);
  } else if (scheme == "data") {
    auto decoded = decode_data_url(req.url);
    if (!decoded) return Failure{decoded.error()};
    req.data_url = std::move(*decoded);
  } else {
    return fail("scheme " + scheme.value_or("") + " not supported");
  }

  // Any value but null is refused, even an empty object.
  if (auto danger = args.find("danger"); danger != args.end() && !danger->is_null()) {
    return fail("dangerous settings used but are not enabled");
  }

  // The first star opens the Result, the second the optional. Without the field the request keeps
  // its default limit.
  if (*max_redirections) req.max_redirections = **max_redirections;
  req.connect_timeout_ms = *connect_timeout;
  // scheme holds a value here, since the branch for an unknown or missing one has returned.
  auto proxy = proxy_for(args, *scheme);
  if (!proxy) return Failure{proxy.error()};
  req.proxy = std::move(*proxy);
  req.headers = outgoing_headers(std::move(*headers), req.method, req.body.has_value(), origin);
  return req;
}

}  // namespace lumora::fetch
