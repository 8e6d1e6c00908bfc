#!/usr/bin/env bash
# Start-up to first paint of the page: the client (fresh user each run) beside a bare WebKitGTK
# window loading a one-line page, alternated in one run on one Xvfb; medians and their ratio.
#   bench/startup/run.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/dev}"
runs="${2:-7}"
cmake --build "$build" --target bench_first_paint bench_bare_webview lumora >/dev/null
probe="$build/bench/bench_first_paint"
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
: >"$work/bare"
: >"$work/client"
for i in $(seq "$runs"); do
  "$probe" "$build/bench/bench_bare_webview" >>"$work/bare"
  mkdir -p "$work/home$i"
  HOME="$work/home$i" XDG_DATA_HOME="$work/home$i/.local/share" "$probe" "$build/lumora" >>"$work/client"
done
bare=$(median <"$work/bare")
client=$(median <"$work/client")
echo "start-up to first paint, median of $runs runs:"
echo "  bare WebKitGTK window, one-line page: ${bare} ms"
echo "  lumora, compiled-in page:             ${client} ms"
awk -v c="$client" -v b="$bare" 'BEGIN { printf "  ratio: %.2fx (goal: at most 1.3x)\n", c / b }'
