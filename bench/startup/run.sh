#!/usr/bin/env bash
# Start-up to the page's first paint: the client (a fresh user each run, then that user's second
# start, with the data folder the first left) beside a bare WebKitGTK window loading a one-line
# page on the same background, alternated in one run on one Xvfb; min/median/max of each and
# the ratio of the medians.
#   bench/startup/run.sh [build-dir] [runs] [label=program ...]
# With label=program arguments, each of those clients is measured in turn instead of the
# build's own (for example another build's lumora, before and after a change, in one run).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/dev}"
runs="${2:-7}"
shift 2 || shift $#
clients=("$@")
[ ${#clients[@]} -gt 0 ] || clients=("lumora=$build/lumora")
cmake --build "$build" --target bench_first_paint bench_bare_webview lumora >/dev/null
probe="$build/bench/bench_first_paint"
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
spread() { sort -n | awk '{ a[NR] = $1 } END { printf "%s / %s / %s", a[1], (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2, a[NR] }'; }
: >"$work/bare"
for c in "${!clients[@]}"; do : >"$work/client$c"; : >"$work/again$c"; done
for i in $(seq "$runs"); do
  "$probe" "$build/bench/bench_bare_webview" >>"$work/bare"
  for c in "${!clients[@]}"; do
    mkdir -p "$work/home$i-$c"
    for start in client again; do
      HOME="$work/home$i-$c" XDG_DATA_HOME="$work/home$i-$c/.local/share" \
        "$probe" "${clients[$c]#*=}" >>"$work/$start$c"
    done
  done
done
bare=$(median <"$work/bare")
echo "start-up to the page's first paint, $runs runs (min / median / max), load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '  %-36s %s ms\n' "bare WebKitGTK window, one-line page" "$(spread <"$work/bare")"
for c in "${!clients[@]}"; do
  for start in client again; do
    med=$(median <"$work/$start$c")
    ratio=$(awk -v c="$med" -v b="$bare" 'BEGIN { printf "%.2fx", c / b }')
    label="${clients[$c]%%=*}, $([ $start = client ] && echo first start || echo second start)"
    printf '  %-36s %s ms   ratio %s (goal: at most 1.1x)\n' "$label" "$(spread <"$work/$start$c")" "$ratio"
  done
done
