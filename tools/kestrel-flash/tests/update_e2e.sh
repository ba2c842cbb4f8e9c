#!/usr/bin/env bash
# update_e2e.sh PROGRAM: the firmware update through the built program on the
# display guitest-run.sh gave it, driven by keys, against the simulated
# gateway on loopback addresses only.
# 1. The demo (scripts/demo.sh): Update, Flash Firmware, Yes, the run's end,
#    Accept, the device read again, Quit; nothing the demo started is left.
# 2. Internal mode with an EEPROM update file: the update goes into the
#    gateway's EEPROM, never into its flash.
set -uo pipefail
PROGRAM=$(realpath "$1")
BUILD=$(dirname "$(dirname "$(dirname "$PROGRAM")")")
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
GATEWAY=$BUILD/kestrelapi/tests/fakegateway/fake-gateway
WORK=$(mktemp -d /tmp/kestrel-update-e2e.XXXXXX)
LIMIT=60
DEMO_PID=
PROGRAM_PID=
GATEWAY_PID=

cleanup() {
  [ -n "$DEMO_PID" ] && kill -- "-$DEMO_PID" 2>/dev/null
  for pid in $PROGRAM_PID $GATEWAY_PID; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  import -window root "$KESTREL_ARTEFACTS/update_e2e-failure.png" 2>/dev/null
  exit 1
}

# The id of the first visible window whose name matches the pattern.
wait_window() {
  timeout "$LIMIT" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

# Waits until the window has gone (or been hidden).
wait_gone() {
  for _ in $(seq $((LIMIT * 10))); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" || return 0
    sleep 0.1
  done
  return 1
}

keys() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window" && xdotool key "$@"
}

# Waits until the gateway log holds at least COUNT lines of the command.
wait_requests() {
  local log=$1 command=$2 count=$3
  for _ in $(seq $((LIMIT * 10))); do
    [ "$(grep -c "command $command " "$log")" -ge "$count" ] && return 0
    sleep 0.1
  done
  return 1
}

count() { grep -c "command $2 " "$1"; }

# The run's end: its connection closes (the second close after the device
# read that opened the programmer window). Escape then closes the progress
# dialog; pressed earlier it would only ask a run that has nothing left to
# do to stop.
close_progress_dialog() {
  local log=$1 progress=$2
  wait_requests "$log" 0x0002 2 || fail "the run did not end"
  for _ in $(seq $((LIMIT * 10))); do
    keys "$progress" Escape 2>/dev/null
    wait_gone "$progress" && return 0
  done
  fail "the progress dialog did not close"
}

# One update from the main window: Update, the flash button, Yes, the run,
# its dialog closed, the device read again, the programmer window closed.
update() {
  local main=$1 title=$2 log=$3
  keys "$main" alt+u
  local programmer
  programmer=$(wait_window "^Update Firmware  -  $title\$") || fail "no programmer window"
  [ -n "$programmer" ] || fail "no programmer window"
  keys "$programmer" alt+f
  local box
  box=$(wait_window '^Update Firmware$')
  [ -n "$box" ] || fail "no question"
  keys "$box" alt+y
  local progress
  progress=$(wait_window '^Processing request$')
  [ -n "$progress" ] || fail "no progress dialog"
  close_progress_dialog "$log" "$progress"
  wait_requests "$log" 0x0002 3 || fail "the device was not read again"
  keys "$programmer" Escape
  wait_gone "$programmer" || fail "the programmer window did not close"
}

# --- 1. the demo --------------------------------------------------------------
DEMO_LOG=$WORK/demo-gateway.log
KESTREL_DEMO_LOG=$DEMO_LOG setsid bash "$ROOT/scripts/demo.sh" "$BUILD" >"$WORK/demo.out" 2>&1 &
DEMO_PID=$!
MAIN=$(wait_window '^Kestrel Flash Tool')
[ -n "$MAIN" ] || fail "the demo's main window did not appear: $(cat "$WORK/demo.out")"
MAIN=$(wait_window '^Kestrel Flash Tool - Kestrel CAN V2\.2\.0 \(FLASH\)$')
[ -n "$MAIN" ] || fail "the demo's update file was not loaded"
update "$MAIN" kestrel-can-demo.upd "$DEMO_LOG"
[ "$(count "$DEMO_LOG" 0x00e3)" -eq 1 ] || fail "the flash was not erased once"
[ "$(count "$DEMO_LOG" 0x00e5)" -eq 96 ] || fail "not 96 pages written"
[ "$(count "$DEMO_LOG" 0x00e4)" -eq 96 ] || fail "not 96 pages read back"
[ "$(count "$DEMO_LOG" 0x00e7)" -eq 1 ] || fail "the device was not reset once"
keys "$MAIN" ctrl+q
timeout "$LIMIT" tail --pid="$DEMO_PID" -f /dev/null || fail "the demo did not end"
wait "$DEMO_PID"
DEMO_RC=$?
[ "$DEMO_RC" -eq 0 ] || fail "the demo ended with $DEMO_RC: $(cat "$WORK/demo.out")"
if pgrep -s "$DEMO_PID" >/dev/null; then
  fail "left running: $(pgrep -a -s "$DEMO_PID")"
fi
DEMO_PID=

# --- 2. internal mode, an EEPROM update file ----------------------------------
LOG=$WORK/gateway.log
. "$ROOT/scripts/fakegateway.sh"
start_fake_gateway "$GATEWAY" "$LOG" 127.0.78 || fail "the gateway did not start: $(cat "$LOG")"
ADDRESS=$GATEWAY_ADDRESS
printf '[SETTINGS]\nipaddress=%s\n' "$ADDRESS" >"$HOME/.foxrc/Quillmark GmbH/Kestrel-Flash"
printf ';KESTREL-Ver=1.0\r\n;KESTREL-Desc=e2e EEPROM\r\n;KESTREL-Type=EEPROM\r\n%s\r\n%s\r\n' \
  ':10000000000102030405060708090A0B0C0D0E0F78' ':00000001FF' >"$WORK/eeprom.upd"
"$PROGRAM" -internal -file "$WORK/eeprom.upd" >"$WORK/program.out" 2>&1 &
PROGRAM_PID=$!
MAIN=$(wait_window '^Kestrel Flash Tool - Kestrel \?\?\? V1\.0 \(EEPROM\)$')
[ -n "$MAIN" ] || fail "the EEPROM update file was not loaded"
update "$MAIN" eeprom.upd "$LOG"
[ "$(count "$LOG" 0x00e2)" -eq 1 ] || fail "the EEPROM was not written in one 16-byte packet"
[ "$(count "$LOG" 0x00e3)" -eq 0 ] || fail "the flash was erased"
[ "$(count "$LOG" 0x00e5)" -eq 0 ] || fail "the flash was written"
keys "$MAIN" ctrl+q
timeout "$LIMIT" tail --pid="$PROGRAM_PID" -f /dev/null || fail "the program did not end"
wait "$PROGRAM_PID" || fail "the program ended with $?"
PROGRAM_PID=
echo "PASS"
