#!/usr/bin/env bash
# Runs every test layer in order (scripts/test.d, name order); stops at the first that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
export LUMORA_BUILD_DIR="${1:-build/dev}"
for layer in scripts/test.d/*.sh; do
  [ -e "$layer" ] || continue
  echo "== $(basename "$layer" .sh)"
  bash "$layer"
done
echo "== all test layers passed"
