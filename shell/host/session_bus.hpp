#pragma once
// Whether the desktop's session bus can be found at all. GLib looks for it at the address in
// the environment, then at the runtime folder's socket, and otherwise starts dbus-launch to
// ask the display for one, again each time the bus is wanted.

namespace lumora::host {

struct SessionBusClues {
  bool address_given = false;       // DBUS_SESSION_BUS_ADDRESS is set
  bool runtime_socket = false;      // $XDG_RUNTIME_DIR/bus exists
  bool launcher_installed = false;  // dbus-launch is on the PATH
};

/** True when no bus can be found: every search for one is a failed start of dbus-launch. */
bool session_bus_unreachable(const SessionBusClues& clues);

}  // namespace lumora::host
