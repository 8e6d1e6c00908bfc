#!/usr/bin/env bash
# A PulseAudio server with one null sink, for a client on a machine without sound: WebKit's
# media players need an audio output to play. Runs in the foreground (the caller stops it) and
# keeps everything in DIR; clients reach it with PULSE_SERVER=unix:DIR/native.
#   scripts/silent-audio.sh DIR
set -euo pipefail
dir="${1:?usage: silent-audio.sh DIR}"
export HOME="$dir" XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir"
# -n: no default.pa, only the two modules below.
exec pulseaudio --daemonize=no --no-cpu-limit --exit-idle-time=-1 --use-pid-file=no -n \
  -L module-null-sink \
  -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1"
