#!/usr/bin/env bash
# The real client end to end: under Xvfb (each launch starts its own), driven through
# WebKitWebDriver. Tests run one at a time: some use the dev server's fixed ports.
# LUMORA_LONG_LIVE_TESTS=1 adds the live tiles' long runs (5 and 10 minutes; see
# tests/e2e/live-kick-shapes.test.mjs), left out of the default run for time.
set -euo pipefail
. "$(dirname "$0")/lib/skip.sh"
export LUMORA_BUILD_DIR
shopt -s nullglob
tests=(tests/e2e/*.test.mjs)
[ ${#tests[@]} -gt 0 ] || skip_layer "no tests in tests/e2e"
node --test --test-concurrency=1 "${tests[@]}"
