// Sub-resources, by the documented rules.
// What the engine asks for once a document has arrived: the entry document's scripts, module
// preloads, stylesheets and images, and every module those scripts import, statically or with
// import(). Chromium sends an Origin on every request made in CORS mode (module scripts,
// import(), crossorigin stylesheets, fetch, EventSource) and on every POST. For a registered
// custom scheme, Microsoft's reference says the origin of any request that has an Origin header
// must be in the scheme's AllowedOrigins ("If the list is empty, no cross-origin request to this
// scheme is allowed"), and the handler must set the access headers: the stand-in refuses such a
// request before the app sees it. A cross-origin CORS-mode answer needs an
// Access-Control-Allow-Origin naming the origin (or "*"); a module script needs a JavaScript
// content type and a stylesheet text/css.
#include "standin.hpp"

namespace standin {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "scheme://host[:port]" of a hierarchical URI; "null" for an opaque one (about:blank, data:).
std::string origin_of(const std::string& uri) {
  auto colon = uri.find("://");
  if (colon == std::string::npos) return "null";
  auto end = uri.find_first_of("/?#", colon + 3);
  return lower(uri.substr(0, end));
}

std::string scheme_of(const std::string& uri) {
  auto colon = uri.find(':');
  return colon == std::string::npos ? "" : lower(uri.substr(0, colon));
}

// A reference resolved against the URI of the document or module that holds it.
std::string resolve(const std::string& base, const std::string& ref) {
  if (ref.find("://") != std::string::npos) return ref;
  if (ref.rfind("//", 0) == 0) return scheme_of(base) + ":" + ref;
  if (!ref.empty() && ref[0] == '/') return origin_of(base) + ref;
  std::string dir = base.substr(0, base.find_first_of("?#"));
  dir = dir.substr(0, dir.rfind('/') + 1);
  std::string rest = ref;
  while (true) {
    if (rest.rfind("./", 0) == 0) {
      rest = rest.substr(2);
    } else if (rest.rfind("../", 0) == 0) {
      rest = rest.substr(3);
      auto cut = dir.rfind('/', dir.size() - 2);
      if (cut != std::string::npos && cut > origin_of(base).size()) dir = dir.substr(0, cut + 1);
    } else {
      break;
    }
  }
  return dir + rest;
}

// '*' for any text, '?' for at most one character: the pattern rules of AllowedOrigins.
bool pattern_matches(const std::wstring& p, const std::wstring& t, std::size_t i = 0,
                     std::size_t j = 0) {
  if (i == p.size()) return j == t.size();
  if (p[i] == L'*') {
    for (std::size_t k = j; k <= t.size(); ++k) {
      if (pattern_matches(p, t, i + 1, k)) return true;
    }
    return false;
  }
  if (p[i] == L'?') {
    return pattern_matches(p, t, i + 1, j) || (j < t.size() && pattern_matches(p, t, i + 1, j + 1));
  }
  return j < t.size() && towlower(p[i]) == towlower(t[j]) && pattern_matches(p, t, i + 1, j + 1);
}

std::string header_of(const Response* r, const std::string& name) {
  std::string all = narrow(r->headers.c_str());
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find("\r\n", at);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(at, end - at);
    auto colon = line.find(':');
    if (colon != std::string::npos && lower(line.substr(0, colon)) == lower(name)) {
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
    at = end + 2;
  }
  return "";
}

bool is_javascript(const std::string& type) {
  std::string t = lower(type.substr(0, type.find(';')));
  return t == "text/javascript" || t == "application/javascript" || t == "application/ecmascript";
}

// One request of the document now in `view`: its outcome as a line, and the body when loaded.
std::string load(View* view, const Subresource& sub, std::string* body) {
  const std::string document_origin = origin_of(narrow(view->source.c_str()));
  const std::string target_origin = origin_of(sub.uri);
  const bool sends_origin = sub.cors || sub.kind == "post";
  const std::string sent = sends_origin ? document_origin : "";
  const std::string what =
      sub.uri + " (" + sub.kind + (sends_origin ? ", Origin " + sent : "") + ")";
  const std::string scheme = scheme_of(sub.uri);
  for (const Scheme& registered : state().schemes) {
    if (registered.name != scheme || !sends_origin) continue;
    bool listed = false;
    for (const std::wstring& p : registered.allowed_origins) {
      listed = listed || pattern_matches(p, wide(sent.c_str()));
    }
    if (!listed) return "refused " + what + ": origin not in the scheme's AllowedOrigins";
  }
  Response* r = answer_request(view, wide(sub.uri.c_str()), wide(sent.c_str()));
  if (!r) {
    bool custom = false;
    for (const Scheme& registered : state().schemes) custom = custom || registered.name == scheme;
    if (custom || scheme == "lumora") return "failed " + what + ": no answer for the scheme";
    return "to the network " + what;
  }
  std::string line;
  const std::string type = header_of(r, "Content-Type");
  if (r->status < 200 || r->status > 299) {
    line = "failed " + what + ": status " + std::to_string(r->status);
  } else if (sub.cors && target_origin != document_origin &&
             header_of(r, "Access-Control-Allow-Origin") != sent &&
             header_of(r, "Access-Control-Allow-Origin") != "*") {
    line = "refused " + what + ": no Access-Control-Allow-Origin for " + sent;
  } else if (sub.kind == "worker" && target_origin != document_origin) {
    // A dedicated worker's script is fetched in same-origin mode.
    line = "refused " + what + ": a worker's script must be of the document's origin";
  } else if ((sub.kind == "module" || sub.kind == "import()" || sub.kind == "modulepreload" ||
              sub.kind == "script" || sub.kind == "worker") &&
             !is_javascript(type)) {
    line = "refused " + what + ": not a JavaScript type (" + type + ")";
  } else if (sub.kind == "stylesheet" && lower(type.substr(0, type.find(';'))) != "text/css") {
    line = "refused " + what + ": not text/css (" + type + ")";
  } else {
    line = "loaded " + what;
    if (body) *body = r->body();
  }
  release(r);
  return line;
}

// The value of attribute `name` in one tag's text; "" when absent, "present" when bare.
std::string attribute(const std::string& tag, const std::string& name, bool* present = nullptr) {
  std::string t = lower(tag);
  std::size_t at = 0;
  while ((at = t.find(name, at)) != std::string::npos) {
    bool starts = at > 0 && std::isspace(static_cast<unsigned char>(t[at - 1]));
    std::size_t after = at + name.size();
    bool ends = after >= t.size() || t[after] == '=' ||
                std::isspace(static_cast<unsigned char>(t[after])) || t[after] == '>' ||
                t[after] == '/';
    if (starts && ends) {
      if (present) *present = true;
      if (after < t.size() && t[after] == '=') {
        char quote = tag[after + 1];
        if (quote == '"' || quote == '\'') {
          auto close = tag.find(quote, after + 2);
          return tag.substr(after + 2, close - after - 2);
        }
        auto close = tag.find_first_of(" >", after + 1);
        return tag.substr(after + 1, close - after - 1);
      }
      return "";
    }
    at = after;
  }
  return "";
}

std::vector<Subresource> document_subresources(const std::string& base, const std::string& html) {
  std::vector<Subresource> out;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string::npos) {
    auto end = html.find('>', at);
    if (end == std::string::npos) break;
    std::string tag = html.substr(at, end - at + 1);
    std::string name = lower(tag.substr(1, tag.find_first_of(" >") - 1));
    bool crossorigin = false;
    attribute(tag, "crossorigin", &crossorigin);
    if (name == "script" && !attribute(tag, "src").empty()) {
      bool module = lower(attribute(tag, "type")) == "module";
      out.push_back({resolve(base, attribute(tag, "src")), module ? "module" : "script",
                     module || crossorigin});
    } else if (name == "link") {
      std::string rel = lower(attribute(tag, "rel"));
      std::string href = attribute(tag, "href");
      if (rel == "stylesheet") out.push_back({resolve(base, href), "stylesheet", crossorigin});
      if (rel == "modulepreload") out.push_back({resolve(base, href), "modulepreload", true});
    } else if (name == "img" && !attribute(tag, "src").empty()) {
      out.push_back({resolve(base, attribute(tag, "src")), "image", crossorigin});
    }
    at = end + 1;
  }
  return out;
}

// Imports of a module (`from"./x.js"`, `import"./x.js"`, `import(`./x.js`)`) and the images it
// names ("/assets/logo.png"), resolved against the module's own URI.
std::vector<Subresource> module_subresources(const std::string& base, const std::string& js) {
  std::vector<Subresource> out;
  auto quoted_after = [&](std::size_t at, std::string* text) {
    while (at < js.size() && std::isspace(static_cast<unsigned char>(js[at]))) ++at;
    if (at >= js.size() || (js[at] != '"' && js[at] != '\'' && js[at] != '`')) return false;
    auto close = js.find(js[at], at + 1);
    if (close == std::string::npos) return false;
    *text = js.substr(at + 1, close - at - 1);
    return text->find_first_of("${}") == std::string::npos && !text->empty();
  };
  auto relative = [](const std::string& t) {
    return t.rfind("./", 0) == 0 || t.rfind("../", 0) == 0 || t.rfind("/", 0) == 0;
  };
  std::string ref;
  for (std::size_t at = 0; (at = js.find("import(", at)) != std::string::npos; at += 7) {
    if (quoted_after(at + 7, &ref) && relative(ref))
      out.push_back({resolve(base, ref), "import()", true});
  }
  for (const char* word : {"from", "import"}) {
    const std::size_t n = std::strlen(word);
    for (std::size_t at = 0; (at = js.find(word, at)) != std::string::npos; at += n) {
      if (quoted_after(at + n, &ref) && relative(ref) && ref.size() > 3 &&
          ref.compare(ref.size() - 3, 3, ".js") == 0) {
        out.push_back({resolve(base, ref), "module", true});
      }
    }
  }
  for (const char* ext : {".png\"", ".png`", ".svg\"", ".svg`", ".webp\"", ".webp`"}) {
    for (std::size_t at = 0; (at = js.find(ext, at)) != std::string::npos; ++at) {
      auto open = js.find_last_of("\"`", at - 1);
      std::string t = js.substr(open + 1, at + std::strlen(ext) - 1 - open - 1);
      if (t.rfind("/assets/", 0) == 0) out.push_back({resolve(base, t), "image", false});
    }
  }
  return out;
}

// Loads what the document in `view` asks for, as the engine would, one line each in the record.
void load_subresources(View* view, const std::string& html) {
  const std::string base = narrow(view->source.c_str());
  std::deque<Subresource> queue;
  for (Subresource& sub : document_subresources(base, html)) queue.push_back(sub);
  std::vector<std::string> seen;
  while (!queue.empty()) {
    Subresource sub = queue.front();
    queue.pop_front();
    if (std::find(seen.begin(), seen.end(), sub.uri) != seen.end()) continue;
    seen.push_back(sub.uri);
    std::string body;
    std::string line = load(view, sub, &body);
    record(view->name() + ": " + line);
    if (line.rfind("loaded ", 0) != 0) continue;
    if (sub.kind == "module" || sub.kind == "import()" || sub.kind == "modulepreload") {
      for (Subresource& next : module_subresources(sub.uri, body)) queue.push_back(next);
    }
  }
}

}  // namespace standin
