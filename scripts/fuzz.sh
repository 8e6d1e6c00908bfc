#!/usr/bin/env bash
# `make fuzz`: builds the libFuzzer programs (the `fuzz` preset: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for FUZZ_SECONDS (default 60) from its seeds in
# fuzz/corpus/<target> and kept cases in fuzz/crashes/<target>. New inputs stay in
# build/fuzz/corpus/<target>; a crash is written to build/fuzz/artifacts/<target>/ and makes
# the run fail. Prints one line per target: seconds, executions, crashes. The page's feed reader
# (TypeScript) is fuzzed the same way by node, without libFuzzer: fuzz/feed_reader_fuzz.mjs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build "$build" --target lumora_fuzzers -j2
mapfile -t targets < "$build/fuzz/targets.txt"
targets+=(feed_reader)
if [ -n "${FUZZ_TARGETS:-}" ]; then read -r -a targets <<< "$FUZZ_TARGETS"; fi

failed=0
report=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t" artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  log="$build/fuzz/$t.log"
  set +e
  if [ "$t" = feed_reader ]; then
    # The reader as the page ships it, compiled from its own source.
    (cd ui && npx tsc --outDir "../$build/fuzz/feed_reader" --module es2022 --target es2022 \
      --moduleResolution bundler --strict api/eventStream.ts) &&
      node fuzz/feed_reader_fuzz.mjs "$build/fuzz/feed_reader/eventStream.js" "$seconds" \
        "$artifacts" "fuzz/crashes/$t" "fuzz/corpus/$t" >"$log" 2>&1
  else
    "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$artifacts/" "$corpus" "fuzz/corpus/$t" \
      "fuzz/crashes/$t" >"$log" 2>&1
  fi
  rc=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  crashes=$(find "$artifacts" -type f | wc -l)
  report+=("$(printf '%-16s %6ss %12s execs %3s crashes' "$t" "$seconds" "${runs:-?}" "$crashes")")
  if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
    echo "fuzz: $t failed (exit $rc); see $log and $artifacts" >&2
  fi
done
printf '%s\n' "${report[@]}"
exit "$failed"
