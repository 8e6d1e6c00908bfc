#pragma once
// One running program per data folder: a second launch on the same folder brings the running
// program's window to the front and ends, instead of starting a second client (the same member
// twice, every stream played twice). Separate data folders run side by side.
#include <filesystem>
#include <functional>
#include <memory>

#include "shell/core/result.hpp"

namespace lumora::platform {

// Held by the running program for as long as it runs.
class InstanceClaim {
 public:
  virtual ~InstanceClaim() = default;
};

// Claims `data_folder` for this process. The first launch gets a claim, and `on_second_launch`
// runs on its main thread (its event loop) each time another launch on the folder starts. A
// later launch gets no claim (null): the running program has been asked to come to the front,
// and the caller ends. Fails only when neither can be told. Linux: the session bus's
// single-instance application (GApplication) when there is a session bus, else a lock file
// and a socket in the data folder. Windows: a named mutex for the folder in the user's session,
// and a message-only window of the running program that a later launch posts to.
Result<std::unique_ptr<InstanceClaim>> claim_instance(const std::filesystem::path& data_folder,
                                                      std::function<void()> on_second_launch);

}  // namespace lumora::platform
