#!/usr/bin/env bash
# The accessibility tree: the real client under Xvfb on a session bus of its own, where the bus
# starts the AT-SPI bus and registry when the client asks; tests/support/atspi_probe.py reads
# the tree and its events as a screen reader does. Tests run one at a time: they use the dev
# server's fixed ports.
set -euo pipefail
. "$(dirname "$0")/lib/skip.sh"
export LUMORA_BUILD_DIR
shopt -s nullglob
tests=(tests/atspi/*.test.mjs)
[ ${#tests[@]} -gt 0 ] || skip_layer "no tests in tests/atspi"
exec dbus-run-session -- node --test --test-concurrency=1 "${tests[@]}"
