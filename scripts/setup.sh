#!/usr/bin/env bash
# Idempotent machine setup: installs missing Debian packages, runs `npm ci` when the page's
# dependencies are missing or stale, then runs every step in scripts/setup.d in name order.
#   scripts/setup.sh        everything `make test` needs (CI's clean machine)
#   scripts/setup.sh run    only what `make run` needs: building and running the client and
#                           the dev server; the test tools come at the first `make test`
set -euo pipefail
cd "$(dirname "$0")/.."
purpose="${1:-test}"
case "$purpose" in
  run | test) ;;
  *) echo "setup: unknown purpose '$purpose' (run or test)" >&2; exit 2 ;;
esac

# Building the client, the page and the dev server, and running them (under Xvfb with a silent
# sound sink when there is no display). GoogleTest too: configuring the tree asks for it.
run_packages=(
  build-essential cmake pkg-config git ca-certificates openssl ccache
  libwebkit2gtk-4.1-dev libgtk-3-dev libgstreamer1.0-dev xvfb xauth
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  libcurl4-openssl-dev libsodium-dev libbrotli-dev nlohmann-json3-dev libzip-dev
  libcpp-httplib-dev libssl-dev libsqlite3-dev
  libgtest-dev libgmock-dev googletest
  ffmpeg minisign fonts-noto-color-emoji pulseaudio
)
# The test layers: the driver and tools of the end-to-end tests, Chromium, the accessibility
# tree reader, the Windows cross-build under wine, the package checks, lint.
test_packages=(
  webkit2gtk-driver sqlite3 libbenchmark-dev zip chromium
  xdotool x11-utils imagemagick procps iproute2 nftables
  dbus dbus-bin at-spi2-core gir1.2-atspi-2.0 python3-gi
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 nsis osslsigncode autoconf automake
  libtool
  dpkg-dev clang-format clang-tidy
  lintian desktop-file-utils appstream
)
packages=("${run_packages[@]}")
[ "$purpose" = test ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The machine's own Node.js is used when present; Debian's is the fallback.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || true
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ci only when node_modules is absent or older than the lock file.
stamp=ui/node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ ui/package-lock.json -nt "$stamp" ]; then
  echo "setup: npm ci"
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
fi

for step in scripts/setup.d/*.sh; do
  [ -e "$step" ] && bash "$step"
done
exit 0
