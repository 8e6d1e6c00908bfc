#!/usr/bin/env bash
# Idle CPU of the client's process beside bare WebKitGTK windows, in one run (bench/idle/run.mjs).
#   bench/idle/run.sh [build-dir] [repetitions] [seconds]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/dev}"
cmake --build "$build" --parallel 2 --target lumora bench_bare_webview >/dev/null
LUMORA_BUILD_DIR="$build" node bench/idle/run.mjs "${2:-3}" "${3:-60}"
