#!/usr/bin/env bash
# Installer signature verification: a 100 MB installer verified as the update client does it
# (BLAKE2b-512 of the bytes in memory, then Ed25519), beside b2sum hashing the same file, in one
# run, medians of several; and the verifying process's peak memory against the file's size.
#   bench/update-verify/run.sh [build-dir] [runs] [megabytes]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/dev}"
runs="${2:-5}"
mb="${3:-100}"
cmake --build "$build" --target bench_update_verify >/dev/null
bench="$build/bench/bench_update_verify"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c "${mb}M" /dev/urandom >"$work/installer.exe"
minisign -G -W -f -p "$work/key.pub" -s "$work/key.sec" >/dev/null
minisign -S -s "$work/key.sec" -m "$work/installer.exe" -x "$work/installer.exe.minisig" >/dev/null
cat "$work/installer.exe" >/dev/null  # both read from the page cache

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
now_ms() { date +%s%N | awk '{ printf "%.1f", $1 / 1e6 }'; }
: >"$work/b2sum"
: >"$work/verify"
: >"$work/rss"
for _ in $(seq "$runs"); do
  start=$(now_ms)
  b2sum "$work/installer.exe" >/dev/null
  end=$(now_ms)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", e - s }' >>"$work/b2sum"
  read -r ms rss < <("$bench" "$work/installer.exe" "$work/installer.exe.minisig" "$work/key.pub")
  echo "$ms" >>"$work/verify"
  echo "$rss" >>"$work/rss"
done
b2=$(median <"$work/b2sum")
verify=$(median <"$work/verify")
rss=$(median <"$work/rss")
size_kib=$((mb * 1024))
echo "installer signature check, ${mb} MiB, median of $runs runs:"
echo "  b2sum of the file (whole process):    ${b2} ms"
echo "  minisign check of the bytes in memory: ${verify} ms"
awk -v v="$verify" -v b="$b2" 'BEGIN { printf "  ratio: %.2fx (goal: at most 1.5x)\n", v / b }'
awk -v r="$rss" -v s="$size_kib" 'BEGIN { printf "  peak memory of the verifying process: %.0f MiB, %.2fx the file (%d MiB)\n", r / 1024, r / s, s / 1024 }'
