#include "shell/host/session_bus.hpp"

#include <gtest/gtest.h>

namespace lumora::host {
namespace {

TEST(SessionBus, UnreachableOnlyWhenNoWayToFindOneIsLeft) {
  struct Case {
    SessionBusClues clues;
    bool unreachable;
  };
  const Case cases[] = {
      {{false, false, false}, true},  // a bare display, as under Xvfb: the case it is for
      {{true, false, false}, false},  // an address given, even one that is wrong, stays as given
      {{false, true, false}, false},  // a systemd user session's socket
      {{false, false, true}, false},  // dbus-launch may still find or start one by the display
      {{true, true, true}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session_bus_unreachable(c.clues), c.unreachable)
        << c.clues.address_given << c.clues.runtime_socket << c.clues.launcher_installed;
  }
}

}  // namespace
}  // namespace lumora::host
