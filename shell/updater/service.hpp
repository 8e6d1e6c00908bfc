#pragma once
// The update client on the bridge: checkForUpdate, downloadUpdate, installUpdate and
// downloadAndInstallUpdate. The work runs as tasks of the application's runner; answers,
// download events and the program's end are posted back to the main thread.
#include <memory>

#include "shell/bridge/bridge.hpp"
#include "shell/core/task_runner.hpp"
#include "shell/host/host.hpp"
#include "shell/updater/update_client.hpp"

namespace lumora::updater {

void register_operations(bridge::Registry& registry, host::Host& host, TaskRunner& tasks,
                         std::shared_ptr<UpdateClient> client);

// The record of a Download event as the page receives it.
bridge::Json event_json(const DownloadEvent& event);
// An Available update as the page receives it, with its handle.
bridge::Json available_json(const AvailableUpdate& update, std::uint32_t rid);

}  // namespace lumora::updater
