#!/usr/bin/env bash
# Publishes a demo release for `make run` (LUMORA_DEMO_UPDATE=1 make run): these same sources
# built as version 0.1.6 (in build/demo-release), signed with the development key made at setup,
# which dev builds trust, and sent slowly enough that the update banner's progress can be read.
# Its installer is a stand-in for the real setup program: a ZIP holding setup.exe (here a shell
# script) and the new program. It puts the program into <data>/demo-install, takes the release
# down (an installed release is no longer newer) and starts the new program with the arguments
# it was given after /ARGS, noting the new process in <data>/restarted.pid.
#   scripts/demo-update.sh <build-dir> <data-dir> <club-url>
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"
data="$2"
club="$3"
version=0.1.6
download_seconds=15
key=build/dev-update-key/minisign.key
[ -s "$key" ] || { echo "demo-update: $key is missing; run make setup" >&2; exit 1; }

release_build=build/demo-release
log="$data/demo-release-build.log"
echo "Building the demo release $version of the client in $release_build (the first time takes some minutes)..."
if ! { cmake --preset "$(basename "$build")" -B "$release_build" -DLUMORA_DEMO_VERSION="$version" &&
  cmake --build "$release_build" --target lumora --parallel "$(nproc)"; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "demo-update: building the demo release failed; the whole output is in $log" >&2
  exit 1
fi

releases="$(mkdir -p "$data/releases" && cd "$data/releases" && pwd)"
installed="$(cd "$data" && pwd)/demo-install"
pidfile="$(cd "$data" && pwd)/restarted.pid"
rm -f "$pidfile"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A release carries no debug information.
strip -o "$work/lumora" "$release_build/lumora"
cat >"$work/setup.exe" <<SCRIPT
#!/bin/sh
set -e
echo "demo installer: installing Lumora $version into $installed and starting it" >&2
mkdir -p '$installed'
cp "\$(dirname "\$0")/lumora" '$installed/lumora.new'
chmod 755 '$installed/lumora.new'
mv -f '$installed/lumora.new' '$installed/lumora'
rm -f '$releases/latest.json'
shift 4  # /P /R /UPDATE /ARGS
'$installed/lumora' "\$@" &
echo \$! > '$pidfile'
SCRIPT
echo "Lumora $version, a demo release of make run" >"$work/README.txt"
(cd "$work" && zip -q -9 demo.zip setup.exe lumora README.txt)

name="Lumora-$version-demo.zip"
# The local club server sends a release at the rate its ".slow" file gives, in KiB per second.
kib=$(($(stat -c %s "$work/demo.zip") / 1024 / download_seconds + 1))
echo "$kib" >"$releases/$name.slow"
scripts/release --installer "$work/demo.zip" --key "$key" --version "$version" \
  --releases "$releases" --base-url "$club" --name "$name" \
  --notes "Demo release for make run" >/dev/null
echo "Published a demo release $version: the client downloads it at start (about $download_seconds s, with the"
echo "update banner's progress), installs it and comes back as version $version."
