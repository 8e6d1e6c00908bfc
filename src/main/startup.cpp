#include "src/main/startup.hpp"

#include "lumora/config.hpp"
#include "shell/assets/serve.hpp"
#include "shell/bridge/dispatcher.hpp"
#include "shell/fetch/http_client_init.hpp"
#include "shell/platform/data_folder.hpp"
#include "shell/platform/single_instance.hpp"
#include "src/main/services.hpp"

namespace lumora::app {

// Without extern, a const at namespace scope would be local to this file and need its value here.
extern const std::string_view icon_png;

host::WindowOptions main_window() {
  host::WindowOptions w;
  w.label = "main";
  w.url = "index.html";
  w.title = std::string(config::product_name);
  w.width = 1100;
  w.height = 720;
  w.min_width = 880;
  w.min_height = 560;
  w.resizable = true;
  w.decorations = true;
  w.visible = true;
  w.focus = true;
  w.center = false;
  w.zoom_hotkeys = false;
  w.title_follows_document = false;
  w.app_pages_only = true;
  w.ends_app = true;
  return w;
}

Result<int> run(std::filesystem::path program, std::vector<std::string> args) {
  if (auto ok = fetch::init_http_client(); !ok) return ok.failure();
  auto base = platform::user_data_base();
  if (!base) return base.failure();
  // The data folder holds the session token and cookies: this user's alone.
  const std::filesystem::path folder = *base / std::string(config::identifier);
  if (auto made = platform::create_private_folder(folder); !made) return made.failure();

  // A second launch on this folder brings the running program's window forward and ends.
  host::Host* running = nullptr;
  auto claim = platform::claim_instance(folder, [&running] {
    if (running) running->present_window("main");
  });
  if (!claim) return claim.failure();
  if (!*claim) return 0;

  host::HostConfig hc;
  hc.app_name = std::string(config::product_name);
  hc.app_version = std::string(config::version);
  hc.data_folder = folder;
  hc.icon_png = std::string(icon_png);
  hc.dev_certificate_pem = std::string(config::dev_ca_pem);
  if (!hc.dev_certificate_pem.empty()) hc.dev_hosts = {"localhost", "127.0.0.1"};
  hc.automation = config::automation;
  auto created = host::create_host(hc);
  if (!created) return created.failure();
  host::Host& host = **created;
  running = &host;

  // After the host, so that on every way out its tasks end before the host goes.
  TaskRunner tasks;
  bridge::Registry registry;
  bridge::add_builtin_operations(registry);
  std::vector<std::function<void()>> at_exit;
  ServiceContext services{registry,        host,   tasks, folder, std::move(program),
                          std::move(args), at_exit};
  prepare_pages(services);

  bridge::Dispatcher dispatcher(registry, host);
  host.on_message = [&dispatcher](const host::Message& m, host::Answer a) {
    dispatcher.handle(m, std::move(a));
  };
  host.on_view_gone = [&dispatcher](host::ViewId view) { dispatcher.drop_view(view); };
  host.on_page_changed = [&dispatcher](host::ViewId view) { dispatcher.page_changed(view); };
  host.on_scheme_request = [](const std::string& path) -> Result<host::SchemeResponse> {
    auto file = assets::serve(assets::page_files, path);
    if (!file) return file.failure();
    return host::SchemeResponse{std::move(file->content_type), std::move(file->body)};
  };

  if (auto opened = host.open_window(main_window()); !opened) return opened.failure();
  // The services start while the web process comes up; nothing of the page is handled before
  // the loop runs.
  if (auto ok = register_services(services); !ok) {
    host.on_message = nullptr;
    host.on_view_gone = nullptr;
    host.on_page_changed = nullptr;
    return ok.failure();
  }
  int code = host.run();
  // The loop has ended, so no posted answer is awaited: stop the background work and wait
  // for it, while the dispatcher and the host it reaches are still there.
  tasks.drain();
  // Windows still open go with the host, after the dispatcher: stop routing to it.
  host.on_message = nullptr;
  host.on_view_gone = nullptr;
  host.on_page_changed = nullptr;
  // Free for the next launch before the exit work, which may start the program again.
  claim->reset();
  for (auto it = at_exit.rbegin(); it != at_exit.rend(); ++it) (*it)();
  return code;
}

}  // namespace lumora::app
