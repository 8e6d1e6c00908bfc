#!/usr/bin/env bash
# Memory a rebuilt tile player leaves behind in the real client (see run.mjs).
#   bench/rebuild/run.sh [build-dir] [--tiles 8] [--rounds 30] [--passes 2] [--by reload|quality]
#                        [--env NAME=VALUE]... [--trim-probe] [--heaptrack <file>]
#                        [--client "label=[path/to/lumora] [NAME=VALUE]..."]...
# Uses the build's fixed dev ports, so it must not run beside end-to-end tests of that build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/dev}"
shift || true
cmake --build "$build" --parallel 2 --target lumora lumora-devserver >/dev/null
LUMORA_BUILD_DIR="$build" node bench/rebuild/run.mjs "$@"
