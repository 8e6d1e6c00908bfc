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
for tool in x86_64-w64-mingw32-g++-posix wine makensis dotnet xvfb-run osslsigncode; do
  command -v "$tool" >/dev/null 2>&1 || skip_layer "$tool is not installed"
done

bash scripts/windows/build.sh

# The build signs with its throwaway certificate (scripts/windows/build.sh): each signature must
# verify against that certificate as the one trusted root.
verify_signature() {
  if ! osslsigncode verify -CAfile build/windows-sign/cert.pem -in "$1" >/dev/null 2>&1; then
    echo "windows: the signature of $1 does not verify" >&2
    exit 1
  fi
}
LUMORA_SETUP="Lumora-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)-setup.exe"
export LUMORA_SETUP
verify_signature build/windows/lumora.exe
verify_signature "build/windows/$LUMORA_SETUP"

# The native fetch's HTTPS test server is a program of this machine (the Linux build's); its
# control port goes to the tests in the environment. It and the club server below end when
# this script does.
server="${LUMORA_BUILD_DIR:-build/dev}/lumora-fetch-test-server"
if [ ! -x "$server" ]; then
  echo "windows: $server is missing: build the Linux tree first (make test does)" >&2
  exit 1
fi
coproc FETCH_SERVER { exec "$server"; }
read -r LUMORA_FETCH_TEST_CONTROL <&"${FETCH_SERVER[0]}"
export LUMORA_FETCH_TEST_CONTROL

# The club server for the whole update path (packaging/windows/tests/update_path_test.cpp): the
# development server, with the stand-in setup published as version 0.2.0 and signed with the
# development update key. The program reaches it as localhost (Schannel under wine matches no
# IP address against a certificate).
club_data=build/windows/update-club
rm -rf "$club_data"
mkdir -p "$club_data/releases"
"${LUMORA_BUILD_DIR:-build/dev}/lumora-devserver" serve --data "$club_data" --club-port 0 \
  --kick-port 0 --cert build/dev-cert/cert.pem --key build/dev-cert/key.pem >"$club_data/out" &
club_pid=$!
trap 'kill "$club_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  club_url=$(sed -n 's/^club //p' "$club_data/out")
  [ -n "$club_url" ] && break
  sleep 0.1
done
[ -n "$club_url" ] || { echo "windows: the club server did not start" >&2; exit 1; }
club_url="https://localhost:${club_url##*:}"
node scripts/release --installer build/windows/packaging/windows/Lumora-probe-setup.exe \
  --name Lumora-0.2.0-setup.exe --key build/dev-update-key/minisign.key --version 0.2.0 \
  --releases "$club_data/releases" --base-url "$club_url" --platforms windows-x86_64-nsis >/dev/null
export LUMORA_UPDATE_TEST_CLUB="$club_url"
LUMORA_UPDATE_TEST_PUBKEY=$(base64 -w0 build/dev-update-key/minisign.pub)
export LUMORA_UPDATE_TEST_PUBKEY
export LUMORA_UPDATE_TEST_CA="Z:$PWD/build/dev-cert/cert.pem"

# A scratch prefix: nothing of an earlier run (installed files, data folders) is left. Its user
# is "João", so every test's temporary and application-data folders hold a name beyond ASCII,
# as a member's may (wine names the profile after $USER). The
# backend's windows need a display: one Xvfb of its own serves the prefix from its first start
# (a wine server started without it would keep no display for the tests).
export WINEPREFIX="$PWD/build/windows/wine-prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export USER=João LOGNAME=João
rm -rf "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true; kill "$club_pid" 2>/dev/null || true' EXIT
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
  # The setup once more (the tests end by uninstalling), for its uninstaller to be checked.
  wine "$LUMORA_SETUP" /S >/dev/null 2>&1
  wineserver -k >/dev/null 2>&1
  exit $status'
# The uninstaller, as the setup wrote it for the user.
verify_signature "$WINEPREFIX/drive_c/users/$USER/AppData/Local/Programs/Lumora/uninstall.exe"
echo "windows: lumora.exe, the setup and the uninstaller are signed and verify"
echo "windows: tests ran in $(($(date +%s) - started)) s"
