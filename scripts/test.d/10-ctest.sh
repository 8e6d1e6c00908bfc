#!/usr/bin/env bash
# C++ unit and integration tests.
set -euo pipefail
ctest --test-dir "$LUMORA_BUILD_DIR" --output-on-failure -j2
