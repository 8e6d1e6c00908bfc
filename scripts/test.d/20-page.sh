#!/usr/bin/env bash
# The page's own tests (Vitest, happy-dom) and its type check.
set -euo pipefail
cd ui
npx --no-install tsc --noEmit -p .
npx --no-install vitest run
