#!/usr/bin/env bash
# Start-up and update-file figures of the built program under a display of
# its own (the window tests' Xvfb, private HOME with the device address on
# loopback), with the end-to-end helpers:
#   1. process start to the main window being mapped (goal: under 0.5 s);
#   2. loading and showing a 1 MiB update file, hex pane included (goal:
#      under 0.2 s): start-up in internal mode with the file named by -file,
#      less start-up in internal mode without a file.
# Each figure is the median of RUNS starts (default 9); the baseline is how
# long one poll for the window takes, the resolution of every figure.
#
#   bash bench/program_bench.sh [build/normal/tools/kestrel-flash/kestrel-flash]
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM=$(realpath "${1:-$ROOT/build/normal/tools/kestrel-flash/kestrel-flash}")
RUNS=${RUNS:-9}
if [ -z "${KESTREL_ARTEFACTS:-}" ]; then
  exec bash "$ROOT/tools/kestrel-flash/tests/guitest-run.sh" bash "$0" "$PROGRAM"
fi
source "$ROOT/tools/kestrel-flash/tests/e2e-lib.sh"
MAIN="^Kestrel Flash Tool"

# An update file of 1 MiB of random bytes in 16-byte Intel HEX records.
make_update() {
  head -c 1048576 /dev/urandom | od -An -v -tx1 -w16 | awk '
    BEGIN {
      for (i = 0; i < 256; i++) value[sprintf("%02x", i)] = i
      printf ";KESTREL-Ver=9.9\r\n;KESTREL-Dest=2\r\n;KESTREL-Desc=Benchmark\r\n;KESTREL-Type=FLASH\r\n"
    }
    {
      if (address % 65536 == 0) {
        upper = address / 65536
        printf ":02000004%04X%02X\r\n", upper, (256 - (6 + upper) % 256) % 256
      }
      low = address % 65536
      sum = NF + int(low / 256) + low % 256
      line = sprintf(":%02X%04X00", NF, low)
      for (i = 1; i <= NF; i++) { sum += value[$i]; line = line toupper($i) }
      printf "%s%02X\r\n", line, (256 - sum % 256) % 256
      address += NF
    }
    END { printf ":00000001FF\r\n" }' >"$1"
}

# BENCH_MS: milliseconds from the start to the main window being mapped, for
# one start with the given arguments; polls without pause.
time_to_window() {
  local now
  e2e_home
  e2e_start "$PROGRAM" "$@"
  while [ -z "$(e2e_find_window "$MAIN")" ]; do
    kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended before its window came up"
    [ $(($(e2e_now_ms) - E2E_START_MS)) -lt $((E2E_LIMIT * 1000)) ] || e2e_fail "no window within $E2E_LIMIT s"
  done
  now=$(e2e_now_ms)
  e2e_wait_window "$MAIN"
  e2e_key "$E2E_WINDOW" ctrl+q
  e2e_wait_exit
  [ "$E2E_RC" -eq 0 ] || e2e_fail "exit code $E2E_RC"
  BENCH_MS=$((now - E2E_START_MS))
}

# BENCH_MEDIAN: the median of RUNS such starts.
median_of_starts() {
  local times=() i
  for ((i = 0; i < RUNS; i++)); do
    time_to_window "$@"
    times+=("$BENCH_MS")
  done
  BENCH_MEDIAN=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((RUNS + 1) / 2))p")
}

UPDATE="$HOME/bench-1MiB.upd"
make_update "$UPDATE"

e2e_home
e2e_start "$PROGRAM"
e2e_wait_window "$MAIN"
poll_start=$(e2e_now_ms)
for _ in 1 2 3 4 5 6 7 8 9 10; do e2e_find_window "$MAIN" >/dev/null; done
poll_ms=$(( ($(e2e_now_ms) - poll_start) / 10 ))
e2e_key "$E2E_WINDOW" ctrl+q
e2e_wait_exit

median_of_starts
plain=$BENCH_MEDIAN
median_of_starts -internal
internal=$BENCH_MEDIAN
median_of_starts -internal -file "$UPDATE"
with_file=$BENCH_MEDIAN

echo "baseline: one poll for the window takes $poll_ms ms (the resolution of the figures below)"
echo "start-up to the main window mapped: $plain ms (median of $RUNS; goal under 500 ms)"
echo "loading and showing a 1 MiB update file, hex pane included: $((with_file - internal)) ms" \
  "(start-up with the file $with_file ms - without $internal ms, internal mode; goal under 200 ms)"
