#!/usr/bin/env bash
# scripts/demo.sh [BUILD_DIR [PROGRAM_OPTIONS...]]: a whole firmware update
# without a device. Starts the simulated gateway on a loopback address, then
# the program with a private HOME whose registry points the device address
# at it and with the sample update file that the build made. Everything it
# started ends when the program closes. ./run.sh --demo builds first and
# calls this with build/normal.
#
# KESTREL_DEMO_LOG: a file for the gateway's request log (default: inside the
# private HOME, removed at the end).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/normal}
[ $# -gt 0 ] && shift
PROGRAM=$BUILD/tools/kestrel-flash/kestrel-flash
GATEWAY=$BUILD/kestrelapi/tests/fakegateway/fake-gateway
UPDATE=$(realpath "$BUILD/tools/kestrel-flash/demo/kestrel-can-demo.upd" 2>/dev/null || true)
for f in "$PROGRAM" "$GATEWAY" "$UPDATE"; do
  if [ ! -e "$f" ]; then
    echo "demo: $f is missing; build first (./run.sh --demo does)" >&2
    exit 1
  fi
done

DEMO_HOME=$(mktemp -d /tmp/kestrel-demo.XXXXXX)
LOG=${KESTREL_DEMO_LOG:-$DEMO_HOME/gateway.log}
GATEWAY_PID=
cleanup() {
  if [ -n "$GATEWAY_PID" ]; then
    kill "$GATEWAY_PID" 2>/dev/null || true
    wait "$GATEWAY_PID" 2>/dev/null || true
  fi
  rm -rf "$DEMO_HOME"
}
trap cleanup EXIT

. scripts/fakegateway.sh
if ! start_fake_gateway "$GATEWAY" "$LOG" 127.0.77; then
  echo "demo: the simulated gateway found no free loopback address:" >&2
  cat "$LOG" >&2
  exit 1
fi
ADDRESS=$GATEWAY_ADDRESS

mkdir -p "$DEMO_HOME/.foxrc/Quillmark GmbH"
printf '[SETTINGS]\nipaddress=%s\n' "$ADDRESS" >"$DEMO_HOME/.foxrc/Quillmark GmbH/Kestrel-Flash"
echo "Simulated Kestrel CAN gateway on $ADDRESS; update file $UPDATE."
echo "Press Update, then Flash Firmware and Yes. Closing the program ends the demo."
HOME=$DEMO_HOME "$PROGRAM" -file "$UPDATE" "$@"
