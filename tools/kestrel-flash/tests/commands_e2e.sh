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
WORK=$(mktemp -d /tmp/kestrel-commands-e2e.XXXXXX)
REGISTRY="$HOME/.foxrc/Quillmark GmbH/Kestrel-Flash"
LIMIT=60
PROGRAM_PID=

cleanup() {
  [ -n "$PROGRAM_PID" ] && kill "$PROGRAM_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  import -window root "$KESTREL_ARTEFACTS/commands_e2e-failure.png" 2>/dev/null
  exit 1
}

# The id of the first visible window whose name matches the pattern.
wait_window() {
  timeout "$LIMIT" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

wait_gone() {
  for _ in $(seq $((LIMIT * 10))); do
    xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" || return 0
    sleep 0.1
  done
  return 1
}

wait_file() {
  for _ in $(seq $((LIMIT * 10))); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

keys() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window" && xdotool key "$@"
}

# start PATH: the program copy with the given search path; sets MAIN.
start() {
  env PATH="$1" "$PROGDIR/kestrel-flash" >>"$WORK/program.out" 2>&1 &
  PROGRAM_PID=$!
  MAIN=$(wait_window '^Kestrel Flash Tool$')
  [ -n "$MAIN" ] || fail "no main window: $(cat "$WORK/program.out")"
}

quit() {
  keys "$MAIN" ctrl+q
  timeout "$LIMIT" tail --pid="$PROGRAM_PID" -f /dev/null || fail "the program did not end"
  wait "$PROGRAM_PID" || fail "the program ended with $?"
  PROGRAM_PID=
}

# Opens a dialog from the main window's menu, waits for its window name,
# closes it with a key and waits until it has gone.
dialog() {
  local what=$1 name=$2 close=$3
  shift 3
  keys "$MAIN" "$@"
  local window
  window=$(wait_window "$name")
  [ -n "$window" ] || fail "$what: no window named $name"
  keys "$window" $close
  wait_gone "$window" || fail "$what: the window did not close"
}

# The program copy, its help page and a German catalogue of the test's own.
PROGDIR=$WORK/program
mkdir -p "$PROGDIR/help" "$PROGDIR/de/LC_MESSAGES" "$WORK/empty" "$WORK/opener"
cp "$PROGRAM" "$PROGDIR/kestrel-flash"
cp "$(dirname "$PROGRAM")/help/index.htm" "$PROGDIR/help/index.htm" || fail "no help page beside the program"
cat >"$WORK/de.po" <<'EOF'
msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "Program options"
msgstr "Programmoptionen"

msgid "About %s"
msgstr "Über %s"
EOF
msgfmt -o "$PROGDIR/de/LC_MESSAGES/Kestrel-Flash.mo" "$WORK/de.po" || fail "msgfmt"
cat >"$WORK/opener/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >'$WORK/opened'
EOF
chmod +x "$WORK/opener/xdg-open"

# --- 1. no opener; About; Help fails; German chosen --------------------------
start "$WORK/empty"
ABOUT_KEYS=(alt+h Down Return)
HELP_KEYS=(alt+h Down Down Return)
OPTIONS_KEYS=(alt+x Down Return)
dialog "About" '^About Kestrel Flash Tool$' Return "${ABOUT_KEYS[@]}"
dialog "Help without xdg-open" '^Application error$' Return "${HELP_KEYS[@]}"
# In the options dialog the focus starts on "Accept"; two steps back is the
# language list, where German is two rows down.
dialog "Options" '^Program options$' "shift+Tab shift+Tab Down Down Return" "${OPTIONS_KEYS[@]}"
INFO=$(wait_window '^Info$')
[ -n "$INFO" ] || fail "no notice after the options"
keys "$INFO" Return
wait_gone "$INFO" || fail "the notice did not close"
quit
grep -qx 'locale=de' "$REGISTRY" || fail "German not stored: $(cat "$REGISTRY")"

# --- 2. German after the restart; Help through the stand-in ------------------
start "$WORK/opener"
dialog "Options in German" '^Programmoptionen$' Escape "${OPTIONS_KEYS[@]}"
dialog "About in German" '^Über Kestrel Flash Tool$' Return "${ABOUT_KEYS[@]}"
keys "$MAIN" "${HELP_KEYS[@]}"
wait_file "$WORK/opened" || fail "Help did not run xdg-open"
[ "$(cat "$WORK/opened")" = "$PROGDIR/help/index.htm" ] || fail "Help opened $(cat "$WORK/opened")"
# No error box is in the way: the next dialog opens.
dialog "About after Help" '^Über Kestrel Flash Tool$' Return "${ABOUT_KEYS[@]}"
quit
echo "PASS"
