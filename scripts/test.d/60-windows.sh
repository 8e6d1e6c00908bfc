#!/usr/bin/env bash
# The Windows program under wine: cross-builds the `windows` preset (scripts/windows/build.sh)
# and runs its tests in a fresh wine prefix under Xvfb: the Windows platform layer, the pure
# rules, the native fetch against local HTTPS servers, the setup program installing and
# restarting, lumora.exe's start-up error where no WebView2 runtime exists, and the WebView2
# backend's windows, calls, policy and bridge against the runtime stand-in (not rendering:
# packaging/windows/README.md lists what only a real Windows shows).
# It runs wherever the toolchain is installed (scripts/setup.sh installs it); the libraries
# are built once per recipe and kept per user, and ccache keeps a fresh clone's build short.
# LUMORA_WINDOWS_TESTS=0 skips it.
set -euo pipefail
. "$(dirname "$0")/lib/skip.sh"
cd "$(dirname "$0")/../.."

[ "${LUMORA_WINDOWS_TESTS:-1}" != 0 ] || skip_layer "LUMORA_WINDOWS_TESTS=0"
for tool in x86_64-w64-mingw32-g++-posix wine makensis dotnet xvfb-run; do
  command -v "$tool" >/dev/null 2>&1 || skip_layer "$tool is not installed"
done

bash scripts/windows/build.sh

# The native fetch's HTTPS test server is a program of this machine (the Linux build's); its
# control port goes to the tests in the environment. It ends when this script does.
server="${LUMORA_BUILD_DIR:-build/dev}/lumora-fetch-test-server"
if [ ! -x "$server" ]; then
  echo "windows: $server is missing: build the Linux tree first (make test does)" >&2
  exit 1
fi
coproc FETCH_SERVER { exec "$server"; }
read -r LUMORA_FETCH_TEST_CONTROL <&"${FETCH_SERVER[0]}"
export LUMORA_FETCH_TEST_CONTROL

# A scratch prefix: nothing of an earlier run (installed files, data folders) is left. The
# backend's windows need a display: one Xvfb of its own serves the prefix from its first start
# (a wine server started without it would keep no display for the tests).
export WINEPREFIX="$PWD/build/windows/wine-prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
started=$(date +%s)
xvfb-run -a -s "-screen 0 1920x1200x24" bash -c '
  wineboot -i >/dev/null 2>&1
  # A crash ends the test program at once instead of waiting on the debugger dialog.
  wine reg add "HKCU\\Software\\Wine\\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1
  # No window manager runs under Xvfb; wine waits for one on every window it unmaps (about 2 s
  # a window) unless its windows are left unmanaged.
  wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  cd build/windows && ctest --output-on-failure --timeout 300
  status=$?
  wineserver -k >/dev/null 2>&1
  exit $status'
echo "windows: tests ran in $(($(date +%s) - started)) s"
