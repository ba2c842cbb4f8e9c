#!/usr/bin/env bash
# The built program under Xvfb, driven with xdotool: start with a file, a
# start file that does not load, Open with Ctrl+O, Quit with Ctrl+Q writing
# the registry, German texts from the setting "locale", no display at all. Run by guitest-run.sh with the program's
# path as $1.
set -uo pipefail
PROGRAM=$1
source "$(dirname "$0")/e2e-lib.sh"

MAIN="^Kestrel Flash Tool"
ERROR_BOX=$(e2e_exact "File-Error")
OPEN_DIALOG=$(e2e_exact "Open/load update information file")
e2e_workdir
WORK=$E2E_WORK
UPDATE="$WORK/my updates/CAN release 1.2.upd"
mkdir -p "$(dirname "$UPDATE")"
printf ';KESTREL-Ver=1.2\r\n;KESTREL-Dest=2\r\n;KESTREL-Desc=Test\r\n;KESTREL-Type=FLASH\r\n:0100000041BE\r\n:00000001FF\r\n' \
  >"$UPDATE"
LOADED_TITLE="Kestrel Flash Tool - Kestrel CAN V1.2 (FLASH)"

echo "== start with -file (a path with blanks); Ctrl+Q writes the registry"
e2e_home
e2e_start "$PROGRAM" -file "$UPDATE"
e2e_wait_window "$MAIN"
e2e_expect_eq "title" "$(e2e_window_name "$E2E_WINDOW")" "$LOADED_TITLE"
e2e_screenshot start-with-file
e2e_quit "$E2E_WINDOW"
e2e_expect_eq "registry ipaddress" "$(e2e_registry SETTINGS ipaddress)" "127.0.0.1"
e2e_expect_eq "registry recent file" "$(e2e_registry "Recent Files" FILE1 | tr -d '"')" "$UPDATE"

echo "== a start file that does not load: the error box over the window, then no image"
e2e_home
e2e_start "$PROGRAM" -file "$WORK/missing.upd"
e2e_wait_window "$ERROR_BOX"
box=$E2E_WINDOW
[ -n "$(e2e_find_window "$(e2e_exact "Kestrel Flash Tool")")" ] || e2e_fail "the error box came before the main window"
e2e_screenshot missing-start-file
e2e_key "$box" Return
e2e_wait_gone "$ERROR_BOX"
e2e_wait_window "$MAIN"
e2e_expect_eq "title without an image" "$(e2e_window_name "$E2E_WINDOW")" "Kestrel Flash Tool"
e2e_quit "$E2E_WINDOW"

# The dialog opens in the working directory with its file list focused:
# typing the name picks the file, Return opens it.
echo "== Ctrl+O opens the file dialog; the chosen update loads"
e2e_home
cd "$(dirname "$UPDATE")"
e2e_start "$PROGRAM"
cd - >/dev/null
e2e_wait_window "$MAIN"
e2e_key "$E2E_WINDOW" ctrl+o
e2e_wait_window "$OPEN_DIALOG"
e2e_type "$E2E_WINDOW" "$(basename "$UPDATE")"
e2e_key "$E2E_WINDOW" Return
e2e_wait_gone "$OPEN_DIALOG"
e2e_wait_window "$(e2e_exact "$LOADED_TITLE")"
e2e_screenshot open-with-ctrl-o
e2e_quit "$E2E_WINDOW"

# German from the first window on: the start file's error box already has
# its German title, and so has the file dialog.
echo "== the setting locale=de"
e2e_home locale=de
e2e_start "$PROGRAM" -file "$WORK/missing.upd"
e2e_wait_window "$(e2e_exact "Dateifehler")"
e2e_key "$E2E_WINDOW" Return
e2e_wait_gone "$(e2e_exact "Dateifehler")"
e2e_wait_window "$MAIN"
e2e_key "$E2E_WINDOW" ctrl+o
e2e_wait_window "^Update-Informationsdatei .*/laden$"
e2e_screenshot german-open-dialog
e2e_key "$E2E_WINDOW" Escape
e2e_wait_gone "^Update-Informationsdatei"
e2e_wait_window "$MAIN"
e2e_quit "$E2E_WINDOW"
e2e_expect_eq "registry locale" "$(e2e_registry SETTINGS locale)" "de"

echo "== no display: one line on stderr, a plain non-zero exit"
for display in "" ":4242"; do
  e2e_home
  if [ -z "$display" ]; then
    e2e_start env -u DISPLAY "$PROGRAM"
  else
    e2e_start env DISPLAY="$display" "$PROGRAM"
  fi
  e2e_wait_exit
  e2e_expect_eq "exit code without display \"$display\"" "$E2E_RC" 1
  e2e_expect_eq "stderr lines without display \"$display\"" "$(wc -l <"$E2E_HOME/stderr")" 1
  grep -q "cannot open the display" "$E2E_HOME/stderr" || e2e_fail "unclear message: $(cat "$E2E_HOME/stderr")"
done

echo "== all end-to-end runs passed"
