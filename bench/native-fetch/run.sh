#!/usr/bin/env bash
# Native fetch throughput in the real client, beside the page's own fetch in the same run:
# a 32 MiB body as a ratio (goal: at most 1.1x) and 100 concurrent small requests, each with
# the CPU time the shell's main thread spent on it.
#   bench/native-fetch/run.sh [build-dir] [runs]
# Uses the fixed dev ports, so it must not run beside end-to-end tests that use them.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/dev}"
runs="${2:-5}"
cmake --build "$build" --parallel 2 --target lumora lumora-devserver >/dev/null
LUMORA_BUILD_DIR="$build" node bench/native-fetch/run.mjs "$runs"
