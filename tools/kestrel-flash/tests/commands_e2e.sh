#!/usr/bin/env bash
# commands_e2e.sh PROGRAM: About, Help and Options through the built program
# on the display guitest-run.sh gave it, driven by keys.
# 1. Without any xdg-open on its PATH: About from the Help menu; Help says
#    "Help not available."; German chosen in Options, the notice, Quit.
# 2. Started again: the language is German; Help hands the help page beside
#    the program to a stand-in xdg-open that only records its argument.
# The program runs from a copy of the build directory's program with a test
# catalogue of its own, so the German texts do not depend on the shipped one.
# It never gets a PATH on which a real xdg-open could be found.
set -uo pipefail
PROGRAM=$(realpath "$1")
source "$(dirname "$0")/e2e-lib.sh"
e2e_workdir
WORK=$E2E_WORK

# start PATH: the program copy with the given search path; sets MAIN.
start() {
  e2e_start env PATH="$1" "$PROGDIR/kestrel-flash"
  e2e_wait_window '^Kestrel Flash Tool$'
  MAIN=$E2E_WINDOW
}

# Opens a dialog from the main window's menu, waits for its window name,
# closes it with a key and waits until it has gone.
dialog() {
  local what=$1 name=$2 close=$3
  shift 3
  e2e_key "$MAIN" "$@"
  e2e_wait_window "$name"
  e2e_key "$E2E_WINDOW" $close
  e2e_gone "$name" || e2e_fail "$what: the window did not close"
}

# The program copy, its help page and a German catalogue of the test's own.
PROGDIR=$WORK/program
mkdir -p "$PROGDIR/help" "$PROGDIR/de/LC_MESSAGES" "$WORK/empty" "$WORK/opener"
cp "$PROGRAM" "$PROGDIR/kestrel-flash"
cp "$(dirname "$PROGRAM")/help/index.htm" "$PROGDIR/help/index.htm" || e2e_fail "no help page beside the program"
cat >"$WORK/de.po" <<'EOF'
msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "Program options"
msgstr "Programmoptionen"

msgid "About %s"
msgstr "Über %s"
EOF
msgfmt -o "$PROGDIR/de/LC_MESSAGES/Kestrel-Flash.mo" "$WORK/de.po" || e2e_fail "msgfmt"
cat >"$WORK/opener/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >'$WORK/opened'
EOF
chmod +x "$WORK/opener/xdg-open"

# --- 1. no opener; About; Help fails; German chosen --------------------------
e2e_home
start "$WORK/empty"
ABOUT_KEYS=(alt+h Down Return)
HELP_KEYS=(alt+h Down Down Return)
OPTIONS_KEYS=(alt+x Down Return)
dialog "About" '^About Kestrel Flash Tool$' Return "${ABOUT_KEYS[@]}"
dialog "Help without xdg-open" '^Application error$' Return "${HELP_KEYS[@]}"
# In the options dialog the focus starts on "Accept"; two steps back is the
# language list, where German is two rows down.
dialog "Options" '^Program options$' "shift+Tab shift+Tab Down Down Return" "${OPTIONS_KEYS[@]}"
e2e_wait_window '^Info$'
e2e_key "$E2E_WINDOW" Return
e2e_wait_gone '^Info$'
e2e_quit "$MAIN"
e2e_expect_eq "stored language" "$(e2e_registry SETTINGS locale)" de

# --- 2. German after the restart; Help through the stand-in ------------------
start "$WORK/opener"
dialog "Options in German" '^Programmoptionen$' Escape "${OPTIONS_KEYS[@]}"
dialog "About in German" '^Über Kestrel Flash Tool$' Return "${ABOUT_KEYS[@]}"
e2e_key "$MAIN" "${HELP_KEYS[@]}"
e2e_wait_for "xdg-open run by Help" test -s "$WORK/opened"
e2e_expect_eq "the page Help opened" "$(cat "$WORK/opened")" "$PROGDIR/help/index.htm"
# No error box is in the way: the next dialog opens.
dialog "About after Help" '^Über Kestrel Flash Tool$' Return "${ABOUT_KEYS[@]}"
e2e_quit "$MAIN"
echo "PASS"
