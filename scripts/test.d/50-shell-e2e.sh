#!/usr/bin/env bash
# The real client end to end: under Xvfb (each launch starts its own), driven through
# WebKitWebDriver. Tests run one at a time: some use the dev server's fixed ports.
set -euo pipefail
export LUMORA_BUILD_DIR
shopt -s nullglob
tests=(tests/e2e/*.test.mjs)
[ ${#tests[@]} -gt 0 ] || exit 0
node --test --test-concurrency=1 "${tests[@]}"
