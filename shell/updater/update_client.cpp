/*
 * Finds, downloads and installs updates for the running program. check asks the endpoints in order
 * for a manifest and compares its version with the running one, download fetches the installer
 * into memory and verifies its signature, and install writes it to a private folder and starts it.
 * The three steps share the configuration and one fetch engine, both set up by create; the update
 * and its bytes pass between them through the caller. Failures are returned as results.
 */
#include "shell/updater/update_client.hpp"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "shell/core/ascii.hpp"
#include "shell/fetch/tls_roots.hpp"
#include "shell/platform/installer_start.hpp"
#include "shell/platform/path_text.hpp"
#include "shell/platform/temp_dir.hpp"
#include "shell/updater/endpoint.hpp"
#include "shell/updater/http_get.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/release_comment.hpp"
#include "shell/updater/zip_extract.hpp"

namespace lumora::updater {

namespace {

// Whole mebibytes, rounded down: 1.5 MiB is shown as `1 MiB`.
std::string size_text(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::optional<std::uint64_t> content_length(const HttpGet& get) {
  auto text = get.header("content-length");
  if (!text || text->empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  // The whole header must be a number that fits: `12abc` or an overflowing value counts as no
  // length at all.
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return v;
}

Result<void> write_file(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out)
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a full disk may show up only here; the stream is
  // tested again afterwards.
  if (out) out.close();
  if (!out) return fail("cannot write " + platform::path_text(file) + ": " + std::strerror(errno));
  return {};
}

}  // namespace

UpdateClient::UpdateClient(UpdaterConfig config) : config_(std::move(config)) {}

Result<std::shared_ptr<UpdateClient>> UpdateClient::create(UpdaterConfig config) {
  // A bad endpoint stops creation here, before any request could use it.
  for (const auto& endpoint : config.endpoints) {
    if (auto ok = check_endpoint(endpoint); !ok) return ok.failure();
  }
  auto running = parse_version(config.current_version);
  if (!running) return running.failure();
  std::shared_ptr<UpdateClient> client(new UpdateClient(std::move(config)));
  client->running_ = std::move(*running);
  // The native fetch's engine without its cookie jar; redirects lead to https only.
  fetch::Engine::Config engine;
  // Read from the client's copy, because config was moved from above.
  engine.ca_bundle = fetch::ca_bundle_with(client->config_.extra_ca_pem);
  client->engine_ = std::make_shared<fetch::Engine>(std::move(engine));
  return client;
}

Result<std::optional<AvailableUpdate>> UpdateClient::check(std::stop_token stop) {
  if (config_.endpoints.empty()) return fail("Updater does not have any endpoints set.");
  const auto& t = config_.target;
  // The last failure that let the search move on, reported if no endpoint gives a manifest.
  std::optional<std::string> remembered;
  std::optional<nlohmann::json> manifest;
  for (const auto& endpoint : config_.endpoints) {
    std::string url =
        fill_endpoint(endpoint, config_.current_version, t.os, t.arch, t.kind.value_or("unknown"));
    auto get = HttpGet::send(
        engine_, url,
        {{"accept", "application/json"}, {"user-agent", std::string(kUpdateUserAgent)}}, stop);
    // An endpoint that cannot be reached is passed over for the next one.
    if (!get) {
      remembered = get.error();
      continue;
    }
    int status = (*get)->head().status;
    // No Content is a definite answer that there is no update, so later endpoints are not asked.
    if (status == 204) return std::optional<AvailableUpdate>();
    // Other statuses move on without being remembered. If they are all that happened, the general
    // message at the end is used.
    if (status < 200 || status > 299) continue;
    std::string body;
    for (;;) {
      auto chunk = (*get)->next();
      // Once a body has begun, a broken transfer ends the whole check instead of trying the next
      // endpoint.
      if (!chunk) return chunk.failure();
      if (!*chunk) break;
      // Tested before appending, so the body does not grow past the limit whatever length the
      // server declared.
      if (body.size() + (*chunk)->size() > config_.max_manifest_bytes)
        return fail("the update manifest is larger than " + size_text(config_.max_manifest_bytes));
      body.append((*chunk)->begin(), (*chunk)->end());
    }
    auto json = parse_manifest_json(body);
    // Text that is not JSON ends the check, while JSON that is not a valid manifest, just below,
    // moves on to the next endpoint.
    if (!json) return json.failure();
    if (auto valid = parse_manifest(*json); !valid) {
      remembered = valid.error();
      continue;
    }
    manifest = std::move(*json);
    remembered.reset();
    break;
  }
  if (!manifest)
    return fail(remembered.value_or("Could not fetch a valid release JSON from the remote"));
  return decide_update(std::move(*manifest), running_, t);
}

Result<std::shared_ptr<const Bytes>> UpdateClient::download(const AvailableUpdate& update,
                                                            const EventSink& sink,
                                                            std::stop_token stop) {
  // The manifest is not signed: its address is held to https as the endpoints are.
  if (!istarts_with(update.entry.url, "https://"))
    return fail("Download refused: the installer's address must use https");
  auto get = HttpGet::send(
      engine_, update.entry.url,
      {{"accept", "application/octet-stream"}, {"user-agent", std::string(kUpdateUserAgent)}},
      std::move(stop));
  if (!get) return get.failure();
  const auto& head = (*get)->head();
  if (head.status < 200 || head.status > 299) {
    std::string reason = head.status_text.empty() ? "" : " " + head.status_text;
    return fail("Download request failed with status: " + std::to_string(head.status) + reason);
  }
  // A missing or unreadable length leaves this empty; the download then goes on without a known
  // total.
  const auto total = content_length(**get);
  const std::string too_large =
      "Download refused: the installer is larger than " + size_text(config_.max_installer_bytes);
  if (total && *total > config_.max_installer_bytes) return fail(too_large);

  auto buffer = std::make_shared<Bytes>();
  // The length was held to the limit just above, so a server cannot force a huge reservation.
  if (total) buffer->reserve(static_cast<std::size_t>(*total));
  bool started = false;
  for (;;) {
    auto chunk = (*get)->next();
    if (!chunk) return chunk.failure();
    if (!*chunk) break;
    const Bytes& piece = **chunk;
    // Needed as well as the check on the header, which may be absent or smaller than what is
    // really sent.
    if (buffer->size() + piece.size() > config_.max_installer_bytes) return fail(too_large);
    // Started waits for the first piece, so a failure before any data reports no start, and an
    // empty body gives Finished alone.
    if (!started) {
      started = true;
      sink(DownloadEvent{DownloadEvent::Kind::Started, total, 0});
    }
    buffer->insert(buffer->end(), piece.begin(), piece.end());
    // Carries the size of this piece, not a running total; the receiver adds them up.
    sink(DownloadEvent{DownloadEvent::Kind::Progress, std::nullopt, piece.size()});
  }
  // Finished means that the bytes have arrived, not that they were accepted: the signature is
  // checked afterwards and can still fail.
  sink(DownloadEvent{DownloadEvent::Kind::Finished, std::nullopt, 0});
  auto comment = verify_minisign(config_.pubkey, update.entry.signature, *buffer);
  if (!comment) return comment.failure();
  // A valid signature shows who made the file, not which release it is. The signed comment must
  // name the offered version, or an old signed 0.1.0 could be served as 9.9.9.
  if (auto bound = check_release_comment(*comment, update.version); !bound) return bound.failure();
  return std::shared_ptr<const Bytes>(std::move(buffer));
}

// Signatures are checked in download, so the bytes should be the ones it returned for this same
// update. An empty starter means the platform's own way of starting.
Result<StartedInstaller> UpdateClient::install(const AvailableUpdate& update, const Bytes& bytes,
                                               const InstallerStarter& start) {
  if (config_.target.kind == kDebianKind) {
    PackageOpener open = config_.open_package;
    // A given starter replaces the configured opener and gets the package path as the program,
    // without arguments. Capturing it by reference works because open is used before this call
    // returns.
    if (start)
      open = [&start](const std::filesystem::path& file) {
        return start(InstallCommand{platform::path_text(file), {}, {}});
      };
    auto file = write_and_open_package(config_.product_name, update.version, bytes, open);
    if (!file) return file.failure();
    return StartedInstaller{file->parent_path(),
                            InstallCommand{platform::path_text(*file), {}, {}}};
  }
  // Comes before the folder is made, so unknown bytes leave nothing on disk.
  auto format = recognise_installer(bytes);
  if (!format) return format.failure();
  auto dir = platform::make_private_temp_dir(temp_dir_prefix(config_.product_name, update.version));
  if (!dir) return dir.failure();

  std::filesystem::path installer;
  InstallerFormat kind = *format;
  if (*format == InstallerFormat::Zip) {
    auto files = extract_zip(bytes, *dir, config_.max_installer_bytes);
    if (!files) {
      // Nothing of a refused archive stays behind.
      std::error_code ec;
      // The error code is ignored so that a failed removal does not hide why the archive was
      // refused.
      std::filesystem::remove_all(*dir, ec);
      return files.failure();
    }
    // Takes the first runnable file in the order extract_zip returns them, judged by its file name
    // without folders. With `readme.txt`, `bin/Setup.exe` and `other.msi`, it is `bin/Setup.exe`.
    for (const auto& f : *files) {
      if (auto k = runnable_kind(platform::path_text(f.filename()))) {
        installer = f;
        kind = *k;
        break;
      }
    }
    if (installer.empty()) return fail("binary for the current target not found in the archive");
  } else {
    installer = *dir / installer_file_name(config_.product_name, update.version, *format);
    if (auto ok = write_file(installer, bytes); !ok) return ok.failure();
  }

  InstallInputs inputs;
  // For an archive this is the kind of the file found inside, so a zipped msi gets the same
  // command as a bare one.
  inputs.format = kind;
  inputs.installer_path = platform::path_text(installer);
  inputs.mode = config_.mode;
  inputs.program_args = config_.program_args;
  inputs.extra_args = config_.installer_args;
  // Unset outside Windows as a rule; system_root then keeps its default.
  if (const char* root = std::getenv("SYSTEMROOT")) inputs.system_root = root;
  InstallCommand command = install_command(inputs);

  Result<void> started = start ? start(command)
                               : platform::start_installer(platform::text_path(command.program),
                                                           command.args, command.parameters);
  // Left running with the failure: nothing was started that would bring the program back.
  if (!started) return started.failure();
  // The folder is handed back and not removed, since the started installer still runs from it.
  return StartedInstaller{*dir, std::move(command)};
}

}  // namespace lumora::updater
