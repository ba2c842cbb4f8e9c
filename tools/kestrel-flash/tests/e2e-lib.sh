# Helpers for end-to-end runs of the built program, sourced by *_e2e.sh
# scripts that guitest-run.sh starts (it provides DISPLAY, HOME and
# KESTREL_ARTEFACTS). Every wait has a generous limit and fails the script
# with a message instead of hanging; windows are found by their names.
#
#   source "$(dirname "$0")/e2e-lib.sh"
#   e2e_home locale=de              # fresh HOME, registry on loopback
#   e2e_start "$PROGRAM" -file "$f" # program in the background
#   e2e_wait_window "$(e2e_exact "Kestrel Flash Tool")"
#   e2e_key "$E2E_WINDOW" ctrl+q
#   e2e_wait_exit                   # exit code in E2E_RC
#   (or both at once: e2e_quit "$E2E_WINDOW")

E2E_LIMIT=${E2E_LIMIT:-60}
E2E_PID=
E2E_SESSION=
E2E_RC=
E2E_WINDOW=
E2E_HOME=
E2E_REGISTRY=
E2E_WORK=
E2E_AT_EXIT=()

# Fails the script; the screen at that moment goes to
# $KESTREL_ARTEFACTS/<script>-failure.png.
e2e_fail() {
  echo "e2e: $*" >&2
  [ -n "$E2E_HOME" ] && [ -s "$E2E_HOME/stderr" ] && sed 's/^/e2e: program stderr: /' "$E2E_HOME/stderr" >&2
  if [ -n "${KESTREL_ARTEFACTS:-}" ]; then
    mkdir -p "$KESTREL_ARTEFACTS"
    import -window root "$KESTREL_ARTEFACTS/$(basename "$0" .sh)-failure.png" 2>/dev/null
  fi
  exit 1
}

# e2e_at_exit FUNCTION: the script's own clean-up, run when it ends, before
# the program is stopped.
e2e_at_exit() { E2E_AT_EXIT+=("$1"); }

# Whatever the script started is stopped when it ends, however it ends; a
# program started with e2e_start_session goes with its whole session.
e2e_cleanup() {
  local hook
  for hook in "${E2E_AT_EXIT[@]}"; do "$hook"; done
  if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; then
    if [ -n "$E2E_SESSION" ]; then
      kill -- "-$E2E_PID" 2>/dev/null
    else
      kill "$E2E_PID" 2>/dev/null
    fi
    wait "$E2E_PID" 2>/dev/null
  fi
  [ -n "$E2E_WORK" ] && rm -rf "$E2E_WORK"
}
trap e2e_cleanup EXIT

e2e_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# e2e_workdir: a fresh directory for the script's files in E2E_WORK, removed
# when the script ends.
e2e_workdir() {
  E2E_WORK=$(mktemp -d "$HOME/e2e-work.XXXXXX") || e2e_fail "no work directory"
}

# e2e_home [KEY=VALUE...]: a fresh HOME under the runner's one whose toolkit
# registry holds ipaddress=127.0.0.1 (the program never reaches beyond
# loopback) and the given further SETTINGS; an ipaddress=... among them
# takes the place of 127.0.0.1 (e2e_start refuses one outside loopback).
# E2E_REGISTRY is that file.
e2e_home() {
  E2E_HOME=$(mktemp -d "$HOME/e2e-home.XXXXXX") || e2e_fail "no temporary home"
  mkdir -p "$E2E_HOME/.foxrc/Quillmark GmbH"
  E2E_REGISTRY="$E2E_HOME/.foxrc/Quillmark GmbH/Kestrel-Flash"
  local address=127.0.0.1 setting
  local -a others=()
  for setting in "$@"; do
    case $setting in
    ipaddress=*) address=${setting#ipaddress=} ;;
    *) others+=("$setting") ;;
    esac
  done
  { printf '[SETTINGS]\nipaddress=%s\n' "$address"; printf '%s\n' "${others[@]}"; } >"$E2E_REGISTRY"
}

# e2e_start PROGRAM ARGS...: starts the program in the background with the
# home of e2e_home; its output goes to $E2E_HOME/stdout and stderr.
# E2E_START_MS is the start time.
e2e_start() {
  [ -n "$E2E_HOME" ] || e2e_home
  grep -q '^ipaddress=127\.' "$E2E_REGISTRY" || e2e_fail "the registry must point ipaddress at loopback"
  E2E_START_MS=$(e2e_now_ms)
  HOME="$E2E_HOME" "$@" >"$E2E_HOME/stdout" 2>"$E2E_HOME/stderr" &
  E2E_PID=$!
  E2E_SESSION=
  E2E_RC=
}

# e2e_start_session COMMAND ARGS...: as e2e_start, in a session of its own
# whose id is E2E_PID: what the command starts in turn is stopped with it if
# the script ends first.
e2e_start_session() {
  e2e_start setsid "$@"
  E2E_SESSION=1
}

# e2e_wait_for WHAT COMMAND...: waits until the command succeeds; fails the
# script naming WHAT when the limit passes first.
e2e_wait_for() {
  local what=$1 deadline=$(($(date +%s) + E2E_LIMIT))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "no $what within $E2E_LIMIT s"
    sleep 0.02 # polling interval
  done
}

# e2e_find_window REGEX: the id of a visible window whose name matches, or
# nothing.
e2e_find_window() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

# e2e_exact NAME: a pattern that matches exactly this window name.
e2e_exact() {
  printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g')"
}

# e2e_wait_window REGEX [LIMIT]: waits for a visible window whose name
# matches and puts its id into E2E_WINDOW. Fails when the limit passes or the
# program ends first.
e2e_wait_window() {
  local deadline=$(($(date +%s) + ${2:-$E2E_LIMIT}))
  E2E_WINDOW=
  while :; do
    E2E_WINDOW=$(e2e_find_window "$1")
    [ -n "$E2E_WINDOW" ] && return 0
    if [ -n "$E2E_PID" ] && ! kill -0 "$E2E_PID" 2>/dev/null; then
      e2e_fail "the program ended while waiting for a window \"$1\""
    fi
    [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "no window \"$1\" within ${2:-$E2E_LIMIT} s"
    sleep 0.02 # polling interval
  done
}

# e2e_gone REGEX [LIMIT]: true once no visible window's name matches, false
# when the limit passes first.
e2e_gone() {
  local deadline=$(($(date +%s) + ${2:-$E2E_LIMIT}))
  while [ -n "$(e2e_find_window "$1")" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}

# e2e_wait_gone REGEX [LIMIT]: waits until no visible window's name matches.
e2e_wait_gone() {
  e2e_gone "$@" || e2e_fail "window \"$1\" still there after ${2:-$E2E_LIMIT} s"
}

# e2e_window_name WINDOW: the window's name.
e2e_window_name() { xdotool getwindowname "$1"; }

# e2e_send_key WINDOW KEY...: gives the window the keyboard focus (no window
# manager runs under Xvfb) and sends the keys, e.g. ctrl+o or Return; false
# when that failed, as for a window that is closing.
e2e_send_key() {
  local win=$1
  shift
  [ -n "$win" ] && xdotool windowfocus --sync "$win" 2>/dev/null && xdotool key --clearmodifiers "$@"
}

# e2e_key WINDOW KEY...: as e2e_send_key; a failure fails the script.
e2e_key() {
  [ -n "$1" ] || e2e_fail "e2e_key: no window"
  e2e_send_key "$@" || e2e_fail "cannot send keys ${*:2} to window $1"
}

# e2e_type WINDOW TEXT: types the text into the window's focused field.
e2e_type() {
  xdotool windowfocus --sync "$1" || e2e_fail "cannot focus window $1"
  xdotool type --delay 2 -- "$2" || e2e_fail "cannot type into window $1"
}

# e2e_screenshot NAME: the whole screen as $KESTREL_ARTEFACTS/NAME.png.
e2e_screenshot() {
  mkdir -p "$KESTREL_ARTEFACTS"
  import -window root "$KESTREL_ARTEFACTS/$1.png" || e2e_fail "screenshot $1 failed"
}

# e2e_wait_exit [LIMIT]: waits for the program to end; its exit code goes to
# E2E_RC.
e2e_wait_exit() {
  local deadline=$(($(date +%s) + ${1:-$E2E_LIMIT}))
  while kill -0 "$E2E_PID" 2>/dev/null; do
    [ "$(date +%s)" -lt "$deadline" ] || e2e_fail "the program did not end within ${1:-$E2E_LIMIT} s"
    sleep 0.02
  done
  wait "$E2E_PID"
  E2E_RC=$?
  E2E_PID=
}

# e2e_quit WINDOW: Ctrl+Q in the window; the program must end with 0.
e2e_quit() {
  e2e_key "$1" ctrl+q
  e2e_wait_exit
  e2e_expect_eq "exit code after Ctrl+Q" "$E2E_RC" 0
}

# e2e_registry SECTION KEY: a value of the registry the program wrote.
e2e_registry() {
  awk -v section="[$1]" -v key="$2" '
    /^\[/ { inside = ($0 == section); next }
    inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$E2E_REGISTRY"
}

# e2e_expect_eq WHAT ACTUAL EXPECTED
e2e_expect_eq() {
  [ "$2" = "$3" ] || e2e_fail "$1: got \"$2\", expected \"$3\""
}
