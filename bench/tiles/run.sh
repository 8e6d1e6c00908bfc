#!/usr/bin/env bash
# CPU and memory of playing tiles in the real client, beside ffmpeg decoding the same streams.
#   bench/tiles/run.sh [build-dir] [--window <s>] [--soak <minutes>]
# Uses the fixed dev ports, so it must not run beside end-to-end tests that use them.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/dev}"
shift || true
cmake --build "$build" --parallel 2 --target lumora lumora-devserver >/dev/null
LUMORA_BUILD_DIR="$build" node bench/tiles/run.mjs "$@"
