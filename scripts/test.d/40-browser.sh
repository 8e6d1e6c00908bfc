#!/usr/bin/env bash
# The built page in Debian's Chromium against the dev server on its fixed ports, one file at a time.
set -euo pipefail
export LUMORA_BUILD_DIR="${LUMORA_BUILD_DIR:-build/dev}"
test -f "$LUMORA_BUILD_DIR/page/index.html" || { echo "40-browser: no built page in $LUMORA_BUILD_DIR/page" >&2; exit 1; }
node --test --test-concurrency=1 tests/browser/
