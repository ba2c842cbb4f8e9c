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
source "$(dirname "$0")/e2e-lib.sh"
e2e_workdir
WORK=$E2E_WORK
PROGRESS=$(e2e_exact "Processing request")
GATEWAY_PID=

stop_gateway() { [ -n "$GATEWAY_PID" ] && kill "$GATEWAY_PID" 2>/dev/null; }
e2e_at_exit stop_gateway

count() { grep -c "command $2 " "$1"; }

# True when the gateway log holds at least COUNT lines of the command.
has_requests() { [ "$(count "$1" "$2")" -ge "$3" ]; }

# The run's end: its connection closes (the second close after the device
# read that opened the programmer window). Escape then closes the progress
# dialog; pressed earlier it would only ask a run that has nothing left to
# do to stop, so it is pressed again while the dialog stays.
close_progress_dialog() {
  local log=$1 progress=$2 try
  e2e_wait_for "end of the run" has_requests "$log" 0x0002 2
  for try in 1 2 3; do
    e2e_send_key "$progress" Escape
    e2e_gone "$PROGRESS" && return 0
  done
  e2e_fail "the progress dialog did not close"
}

# One update from the main window: Update, the flash button, Yes, the run,
# its dialog closed, the device read again, the programmer window closed.
update() {
  local main=$1 title=$2 log=$3
  local programmer_name
  programmer_name=$(e2e_exact "Update Firmware  -  $title")
  e2e_key "$main" alt+u
  e2e_wait_window "$programmer_name"
  local programmer=$E2E_WINDOW
  e2e_key "$programmer" alt+f
  e2e_wait_window "$(e2e_exact "Update Firmware")"
  e2e_key "$E2E_WINDOW" alt+y
  e2e_wait_window "$PROGRESS"
  close_progress_dialog "$log" "$E2E_WINDOW"
  e2e_wait_for "new read of the device" has_requests "$log" 0x0002 3
  e2e_key "$programmer" Escape
  e2e_wait_gone "$programmer_name"
}

# --- 1. the demo --------------------------------------------------------------
DEMO_LOG=$WORK/demo-gateway.log
e2e_start_session env KESTREL_DEMO_LOG="$DEMO_LOG" bash "$ROOT/scripts/demo.sh" "$BUILD"
DEMO_PID=$E2E_PID
e2e_wait_window '^Kestrel Flash Tool'
e2e_wait_window "$(e2e_exact "Kestrel Flash Tool - Kestrel CAN V2.2.0 (FLASH)")"
MAIN=$E2E_WINDOW
update "$MAIN" kestrel-can-demo.upd "$DEMO_LOG"
e2e_expect_eq "flash erasures" "$(count "$DEMO_LOG" 0x00e3)" 1
e2e_expect_eq "pages written" "$(count "$DEMO_LOG" 0x00e5)" 96
e2e_expect_eq "pages read back" "$(count "$DEMO_LOG" 0x00e4)" 96
e2e_expect_eq "device resets" "$(count "$DEMO_LOG" 0x00e7)" 1
e2e_quit "$MAIN"
if pgrep -s "$DEMO_PID" >/dev/null; then
  e2e_fail "left running: $(pgrep -a -s "$DEMO_PID")"
fi

# --- 2. internal mode, an EEPROM update file ----------------------------------
LOG=$WORK/gateway.log
. "$ROOT/scripts/fakegateway.sh"
start_fake_gateway "$GATEWAY" "$LOG" 127.0.78 || e2e_fail "the gateway did not start: $(cat "$LOG")"
e2e_home ipaddress="$GATEWAY_ADDRESS"
printf ';KESTREL-Ver=1.0\r\n;KESTREL-Desc=e2e EEPROM\r\n;KESTREL-Type=EEPROM\r\n%s\r\n%s\r\n' \
  ':10000000000102030405060708090A0B0C0D0E0F78' ':00000001FF' >"$WORK/eeprom.upd"
e2e_start "$PROGRAM" -internal -file "$WORK/eeprom.upd"
e2e_wait_window "$(e2e_exact "Kestrel Flash Tool - Kestrel ??? V1.0 (EEPROM)")"
MAIN=$E2E_WINDOW
update "$MAIN" eeprom.upd "$LOG"
e2e_expect_eq "EEPROM writes (one 16-byte packet)" "$(count "$LOG" 0x00e2)" 1
e2e_expect_eq "flash erasures" "$(count "$LOG" 0x00e3)" 0
e2e_expect_eq "flash page writes" "$(count "$LOG" 0x00e5)" 0
e2e_quit "$MAIN"
echo "PASS"
