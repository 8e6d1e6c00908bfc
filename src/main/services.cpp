#include "src/main/services.hpp"

#include <memory>

#include "lumora/config.hpp"
#include "shell/fetch/allow_list.hpp"
#include "shell/fetch/service.hpp"
#include "shell/opener/opener.hpp"
#include "shell/opener/opener_rules.hpp"
#include "shell/opener/service.hpp"
#include "shell/page_windows/service.hpp"
#include "shell/platform/launcher.hpp"
#include "shell/platform/package_handler.hpp"
#include "shell/process/service.hpp"
#include "shell/updater/service.hpp"

namespace lumora::app {

void prepare_pages(ServiceContext& ctx) {
  // Links the user follows out of the main window go the way of the opener, under its rules.
  ctx.host.on_external_link = [](const std::string& url) {
    if (auto allowed = opener::opener_url(url)) platform::open_with_default_handler(*allowed);
  };
  ctx.host.add_page_script(std::string(opener::link_click_js));
}

Result<void> register_services(ServiceContext& ctx) {
  // In this order: update client, process (exit, restart), link opener, native fetch.

  // The manifest comes from the club server; an endpoint without https stops the start-up.
  updater::UpdaterConfig update;
  update.endpoints = {std::string(config::club_url) + "/updates/latest.json"};
  update.pubkey = std::string(config::update_pubkey);
  update.current_version = std::string(config::version);
  update.product_name = std::string(config::product_name);
  update.program_args = ctx.args;
  update.extra_ca_pem = std::string(config::dev_ca_pem);
  if constexpr (config::installer_kind == updater::kDebianKind) {
    // The packaged Linux build: its own key, and the desktop's package installer.
    update.target = {"linux", "x86_64", std::string(updater::kDebianKind)};
    update.open_package = [](const std::filesystem::path& package) {
      return platform::open_with_type_handler(package, updater::kDebianPackageType);
    };
  }
  auto updates = updater::UpdateClient::create(std::move(update));
  if (!updates) return updates.failure();
  updater::register_operations(ctx.registry, ctx.host, ctx.tasks, *updates);

  // Its exit work runs last (at_exit runs in reverse), after the cookie jar's final save.
  auto process = std::make_shared<process::ProcessService>(ctx.host, ctx.program, ctx.args);
  process->register_operations(ctx.registry);
  ctx.at_exit.push_back([process] { process->finish(); });
  page_windows::register_operations(ctx.registry, ctx.host);

  opener::register_operations(ctx.registry, platform::open_with_default_handler);

  auto fetch =
      fetch::FetchService::start({ctx.data_folder, fetch::host_of_origin(config::kick_origin),
                                  std::string(config::dev_ca_pem)});
  if (!fetch) return fetch.failure();
  (*fetch)->register_operations(ctx.registry);
  ctx.at_exit.push_back([service = *fetch] { service->shutdown(); });
  return {};
}

}  // namespace lumora::app
