#!/usr/bin/env bash
# The page's own tests (Vitest, happy-dom). Its type check is lint's (scripts/lint.sh), which
# `make test` runs first.
set -euo pipefail
cd ui
npx --no-install vitest run
