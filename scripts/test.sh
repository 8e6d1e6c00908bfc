#!/usr/bin/env bash
# Runs every test layer in order (scripts/test.d, name order) and stops at the first that
# fails. Ends with one line per layer: passed, skipped with the reason (a layer that cannot
# run here exits 77 through scripts/test.d/lib/skip.sh), failed, or not run.
set -uo pipefail
cd "$(dirname "$0")/.."
export LUMORA_BUILD_DIR="${1:-build/dev}"
reason_file="$(mktemp)"
trap 'rm -f "$reason_file"' EXIT
export LUMORA_SKIP_REASON_FILE="$reason_file"

summary=()
failed=""
for layer in scripts/test.d/*.sh; do
  [ -e "$layer" ] || continue
  name="$(basename "$layer" .sh)"
  if [ -n "$failed" ]; then
    summary+=("$name: not run")
    continue
  fi
  echo "== $name"
  : >"$reason_file"
  started=$SECONDS
  bash "$layer"
  status=$?
  took="$((SECONDS - started)) s"
  case $status in
    0) summary+=("$name: passed ($took)") ;;
    77) summary+=("$name: skipped: $(cat "$reason_file")") ;;
    *)
      summary+=("$name: FAILED (exit $status, $took)")
      failed="$name"
      ;;
  esac
done

echo "== summary"
printf '   %s\n' "${summary[@]}"
if [ -n "$failed" ]; then
  echo "== $failed failed"
  exit 1
fi
skipped="$(printf '%s\n' "${summary[@]}" | grep -c ': skipped: ' || true)"
if [ "$skipped" -gt 0 ]; then
  echo "== every layer that ran passed; $skipped skipped"
else
  echo "== all test layers passed"
fi
