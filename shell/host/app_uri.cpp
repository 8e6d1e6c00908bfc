/*
 * Builds the app-local origin as text and judges URIs against it; app_path cuts a path only from
 * what is_app_uri accepts.
 */
#include "shell/host/app_uri.hpp"

#include "shell/core/ascii.hpp"

namespace lumora::host {

std::string app_origin(AppOrigin origin) {
  return std::string(origin.scheme) + "://" + origin.host;
}

bool is_app_uri(std::string_view uri, AppOrigin origin) {
  const std::string base = app_origin(origin);
  if (!istarts_with(uri, base)) return false;
  return uri.size() == base.size() ||
         std::string_view("/?#").find(uri[base.size()]) != std::string_view::npos;
}

std::string app_path(std::string_view uri, AppOrigin origin) {
  if (!is_app_uri(uri, origin)) return {};
  std::string_view rest = uri.substr(app_origin(origin).size());
  return std::string(rest.substr(0, rest.find_first_of("?#")));
}

std::string load_target(std::string_view url, AppOrigin origin) {
  if (istarts_with(url, "http://") || istarts_with(url, "https://") || url == "about:blank") {
    return std::string(url);
  }
  const std::string base = app_origin(origin);
  return url.empty() || url.front() != '/' ? base + "/" + std::string(url)
                                           : base + std::string(url);
}

}  // namespace lumora::host
