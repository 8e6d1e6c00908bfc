#!/usr/bin/env bash
# The grid at network sizes (responsiveness, sign-in to every tile playing), each client beside
# its own empty network and beside the other clients given, in one run.
#   bench/grid/run.sh [build-dir] [--client label=path/to/lumora]... [--sizes 12,50,200,1000]
#                     [--signin 1,4,12] [--reps 3] [--settle 20] [--window 15] [--max-gib 5]
# Uses the build's fixed dev ports, so it must not run beside end-to-end tests of that build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/dev}"
shift || true
cmake --build "$build" --parallel 2 --target lumora lumora-devserver >/dev/null
LUMORA_BUILD_DIR="$build" node bench/grid/run.mjs "$@"
