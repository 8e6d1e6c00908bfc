# Sourced by a test layer. A layer that cannot run here calls skip_layer with the reason: it
# prints it, leaves it for scripts/test.sh's summary, and ends the layer with status 77.
#
#   . "$(dirname "$0")/lib/skip.sh"
#   command -v wine >/dev/null || skip_layer "wine is not installed"
skip_layer() {
  echo "$(basename "$0" .sh): skipped: $*"
  if [ -n "${LUMORA_SKIP_REASON_FILE:-}" ]; then printf '%s\n' "$*" >"$LUMORA_SKIP_REASON_FILE"; fi
  exit 77
}
