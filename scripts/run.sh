#!/usr/bin/env bash
# `make run`: starts the local club server and Kick stand-in (fixed dev ports, data kept in
# build/run-data, demo members seeded at the first start), says where the demo accounts are,
# then runs the client against them. The server stops when the client ends. DEVSERVER_ARGS
# adds options to the server's `serve` (e.g. "--approval on").
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
data=build/run-data
server="$build/lumora-devserver"
client="$build/lumora"
for f in "$server" "$client" build/dev-cert/cert.pem; do
  [ -e "$f" ] || { echo "run: $f is missing; build first (make run does)" >&2; exit 1; }
done
# The data folder holds the demo members' password list: the user's own.
[ -d "$data" ] || mkdir -p -m 700 "$data"

scripts/demo-accounts.sh "$server" "$data"
[ "${LUMORA_DEMO_UPDATE:-}" = 1 ] && scripts/demo-update.sh "$build" "$data" https://127.0.0.1:47801

"$server" serve --data "$data" --club-port 47801 --kick-port 47802 \
  --cert build/dev-cert/cert.pem --key build/dev-cert/key.pem --media build/hls-fixture \
  ${DEVSERVER_ARGS:-} >"$data/server.log" 2>&1 &
server_pid=$!
audio_pid=""
stop_server() {
  kill "$server_pid" $audio_pid 2>/dev/null || true
  wait "$server_pid" $audio_pid 2>/dev/null || true
}
trap stop_server EXIT
trap 'exit 130' INT TERM

# The server prints its two URLs once it listens.
for _ in $(seq 100); do
  grep -q '^kick ' "$data/server.log" 2>/dev/null && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "run: the dev server did not start (ports 47801/47802 busy?):" >&2
    cat "$data/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "Local servers: the club at https://127.0.0.1:47801, the Kick stand-in at https://localhost:47802"
echo "  (their log: $data/server.log)."

# The client, then the one a demo update started again, if any.
run_client() {
  "$client" || true
  local pidfile="$data/restarted.pid"
  if [ -s "$pidfile" ]; then
    local pid
    pid=$(cat "$pidfile")
    rm -f "$pidfile"
    echo "The client was updated and its new version started (pid $pid); close its window to stop."
    while kill -0 "$pid" 2>/dev/null; do sleep 1; done
  fi
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running the client under Xvfb (xvfb-run), so its window is not visible."
  echo "Stop it with Ctrl-C."
  # Nor, then, a sound server: the players need an audio output to play, so give them a
  # silent one of their own.
  audio_dir="$(mktemp -d)"
  scripts/silent-audio.sh "$audio_dir" >/dev/null 2>&1 &
  audio_pid=$!
  export PULSE_SERVER="unix:$audio_dir/native"
  # xvfb-run is a POSIX shell script, which drops exported bash functions: the function goes
  # in the command itself.
  export client data
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "$(declare -f run_client); run_client" || true
else
  echo "Starting the client; close its window (or press Ctrl-C here) to stop."
  run_client
fi
