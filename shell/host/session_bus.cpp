/*
 * Reports the bus unreachable only if all three clues are false.
 */
#include "shell/host/session_bus.hpp"

namespace lumora::host {

bool session_bus_unreachable(const SessionBusClues& clues) {
  return !clues.address_given && !clues.runtime_socket && !clues.launcher_installed;
}

}  // namespace lumora::host
