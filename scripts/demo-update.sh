#!/usr/bin/env bash
# Publishes a demo release for `make run` (LUMORA_DEMO_UPDATE=1 make run), signed with the
# development key made at setup, which dev builds trust. Its installer is a stand-in for the
# real setup program (a ZIP holding setup.exe, here a shell script): it takes the release down,
# as an installed release is no longer newer, and starts the program again with the arguments
# it was given after /ARGS, noting the new process in <data>/restarted.pid.
#   scripts/demo-update.sh <build-dir> <data-dir> <club-url>
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"
data="$2"
club="$3"
key=build/dev-update-key/minisign.key
[ -s "$key" ] || { echo "demo-update: $key is missing; run make setup" >&2; exit 1; }
client="$(cd "$build" && pwd)/lumora"
releases="$(mkdir -p "$data/releases" && cd "$data/releases" && pwd)"
pidfile="$(cd "$data" && pwd)/restarted.pid"
rm -f "$pidfile"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/setup.exe" <<SCRIPT
#!/bin/sh
echo "demo installer: started with \$*" >&2
rm -f '$releases/latest.json'
shift 4  # /P /R /UPDATE /ARGS
'$client' "\$@" &
echo \$! > '$pidfile'
SCRIPT
echo "Lumora demo release" >"$work/README.txt"
(cd "$work" && zip -q -0 demo.zip setup.exe README.txt)
scripts/release --installer "$work/demo.zip" --key "$key" --version 0.1.6 \
  --releases "$releases" --base-url "$club" --name Lumora-0.1.6-demo.zip \
  --notes "Demo release for make run" >/dev/null
echo "Published a demo release 0.1.6: the client will install it at start and come back."
