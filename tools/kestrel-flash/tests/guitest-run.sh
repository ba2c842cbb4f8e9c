#!/usr/bin/env bash
# guitest-run.sh COMMAND...: runs COMMAND with a display of its own (Xvfb on
# a free display number), a private HOME whose toolkit registry points the
# device address at loopback, and the artefact directory in
# KESTREL_ARTEFACTS. Everything it started ends with it.
set -uo pipefail

export HOME=$(mktemp -d /tmp/kestrel-home.XXXXXX)
REGISTRY_DIR="$HOME/.foxrc/Quillmark GmbH"
mkdir -p "$REGISTRY_DIR"
printf '[SETTINGS]\nipaddress=127.0.0.1\n' >"$REGISTRY_DIR/Kestrel-Flash"
export KESTREL_ARTEFACTS=${KESTREL_ARTEFACTS:-$PWD/test-artefacts}
mkdir -p "$KESTREL_ARTEFACTS"

DISPLAY_FILE="$HOME/display"
# -noreset: the server must not reset when a probe such as xdotool leaves.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$DISPLAY_FILE" 2>"$HOME/xvfb.log" &
XVFB_PID=$!
cleanup() {
  kill "$XVFB_PID" 2>/dev/null
  wait "$XVFB_PID" 2>/dev/null
  rm -rf "$HOME"
}
trap cleanup EXIT

for _ in $(seq 300); do
  [ -s "$DISPLAY_FILE" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$DISPLAY_FILE" ]; then
  echo "guitest-run: Xvfb did not start: $(cat "$HOME/xvfb.log")" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '\n' <"$DISPLAY_FILE")"
"$@"
