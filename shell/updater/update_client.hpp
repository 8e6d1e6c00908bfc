#pragma once
// The update client: check the manifest, download and verify the installer in memory, write
// it into a fresh temporary folder and start it. Every operation blocks; callers run them on a
// worker thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "shell/core/result.hpp"
#include "shell/fetch/engine.hpp"
#include "shell/updater/install_plan.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/package_install.hpp"

namespace lumora::updater {

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of the minisign public-key file
  std::string current_version;
  std::string product_name;
  Target target{"windows", "x86_64", std::string("nsis")};
  InstallMode mode = InstallMode::Passive;
  std::vector<std::string> installer_args;
  std::vector<std::string> program_args;  // the running program's, its own path excluded
  std::string extra_ca_pem;               // development builds
  // Kind "deb": the verified package goes to this (the desktop's handler), nothing is run.
  PackageOpener open_package;
  // Far above any real manifest or installer, so a hostile server can't exhaust memory.
  std::size_t max_manifest_bytes = 1u << 20;
  std::size_t max_installer_bytes = 512u << 20;
};

struct DownloadEvent {
  enum class Kind { Started, Progress, Finished } kind;
  std::optional<std::uint64_t> content_length;  // Started
  std::size_t chunk_length = 0;                 // Progress
};
using EventSink = std::function<void(const DownloadEvent&)>;
using Bytes = std::vector<std::uint8_t>;

// What the install step started, for the caller to report or test.
struct StartedInstaller {
  std::filesystem::path dir;
  InstallCommand command;
};
using InstallerStarter = std::function<Result<void>(const InstallCommand&)>;

class UpdateClient {
 public:
  // Fails when an endpoint is not https.
  static Result<std::shared_ptr<UpdateClient>> create(UpdaterConfig config);

  // A stop request on `stop` cancels the requests under way (the program is ending).
  Result<std::optional<AvailableUpdate>> check(std::stop_token stop = {});
  // The verified installer bytes; events go to `sink` from the calling thread.
  Result<std::shared_ptr<const Bytes>> download(const AvailableUpdate& update,
                                                const EventSink& sink, std::stop_token stop = {});
  // Writes and starts the installer (through `start`, the platform's by default). On success
  // the caller ends the program at once. Kind "deb": writes the package and hands it to
  // `open_package` (to `start` as the command's program, when given).
  Result<StartedInstaller> install(const AvailableUpdate& update, const Bytes& bytes,
                                   const InstallerStarter& start = {});

  const UpdaterConfig& config() const { return config_; }

 private:
  explicit UpdateClient(UpdaterConfig config);
  UpdaterConfig config_;
  Version running_;
  std::shared_ptr<fetch::Engine> engine_;
};

inline constexpr std::string_view kUpdateUserAgent = "lumora-updater/" LUMORA_FETCH_VERSION;

}  // namespace lumora::updater
