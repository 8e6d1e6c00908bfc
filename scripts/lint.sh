#!/usr/bin/env bash
# `make lint`: ESLint over the page (with its import arrows), the injected scripts and every
# Node script (.mjs: tests, benchmarks, fuzz drivers, packaging), tsc for the page and checkJs
# for shell/**/*.js, Prettier, clang-format and a small clang-tidy set. Runs every
# check and fails at the end if any failed. `make format` rewrites what the format checks flag.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-${LUMORA_BUILD_DIR:-build/dev}}"
bin=ui/node_modules/.bin
failed=()

step() {
  local name="$1"
  shift
  echo "-- $name"
  "$@" || failed+=("$name")
}

# Tracked and new files alike, so work not yet committed is checked too.
files() {
  git ls-files -z --cached --others --exclude-standard -- "$@" |
    xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh
}

cxx_format() { files '*.cpp' '*.hpp' '*.h' '*.cc' | xargs -0 -r clang-format --dry-run -Werror; }

step eslint "$bin/eslint" --max-warnings 0 .
step "tsc (page)" "$bin/tsc" --noEmit -p ui
step "tsc (injected scripts)" "$bin/tsc" --noEmit -p shell
step "bridge operations" node scripts/bridge-operations.mjs --check
step prettier "$bin/prettier" --check --log-level warn .
step clang-format cxx_format
if [ -f "$build/compile_commands.json" ]; then
  step clang-tidy node scripts/lint-tidy.mjs "$build"
else
  echo "-- clang-tidy: no $build/compile_commands.json; configure the build first" >&2
  failed+=(clang-tidy)
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "lint failed: ${failed[*]} (formatting: make format)" >&2
  exit 1
fi
echo "-- lint clean"
