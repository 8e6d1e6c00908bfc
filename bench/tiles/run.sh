#!/usr/bin/env bash
# CPU and memory of playing tiles in the real client, beside ffmpeg decoding and Chromium
# playing the same streams.
#   bench/tiles/run.sh [build-dir] [--window <s>] [--steps 1,12] [--env NAME=VALUE]...
#                      [--no-chromium] [--breakdown] [--soak <minutes>] [--profile <s>] [--breaks <s>]
#                      [--token-lifetime <s>] [--variant-lifetime <s>]
#                      [--client label=path/to/lumora]...
# Uses the build's fixed dev ports, so it must not run beside end-to-end tests of that build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/dev}"
shift || true
cmake --build "$build" --parallel 2 --target lumora lumora-devserver >/dev/null
LUMORA_BUILD_DIR="$build" node bench/tiles/run.mjs "$@"
