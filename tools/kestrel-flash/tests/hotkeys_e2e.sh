#!/usr/bin/env bash
# The built program under Xvfb, driven by the keyboard alone: in English and
# in German the File menu opens with its Alt key, and the Quit entry's Alt key
# ends the program from it. Run by guitest-run.sh with the program's path
# as $1.
set -uo pipefail
PROGRAM=$1
source "$(dirname "$0")/e2e-lib.sh"

MAIN="^Kestrel Flash Tool"

# An open menu pane: a visible window of the program's class without a name.
menu_shown() {
  local win
  for win in $(xdotool search --onlyvisible --classname '^Kestrel-Flash$' 2>/dev/null); do
    [ -z "$(xdotool getwindowname "$win")" ] && return 0
  done
  return 1
}

# check_file_menu LOCALE FILE_KEY QUIT_KEY
check_file_menu() {
  echo "== locale \"$1\": Alt+$2 opens the File menu, Alt+$3 quits from it"
  e2e_home "locale=$1"
  e2e_start "$PROGRAM"
  e2e_wait_window "$MAIN"
  menu_shown && e2e_fail "a menu is open before any key"
  e2e_key "$E2E_WINDOW" "alt+$2"
  e2e_wait_for "open menu after Alt+$2" menu_shown
  e2e_screenshot "file-menu-$1"
  # The pane holds the keyboard now; only its own entries answer.
  xdotool key --clearmodifiers "alt+$3" || e2e_fail "cannot send Alt+$3"
  e2e_wait_exit
  e2e_expect_eq "exit code after Alt+$3 in the File menu" "$E2E_RC" 0
  e2e_expect_eq "registry written on quit" "$(e2e_registry SETTINGS locale)" "$1"
}

check_file_menu en f q
check_file_menu de d b

echo "== all end-to-end runs passed"
