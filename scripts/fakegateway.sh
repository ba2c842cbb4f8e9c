# Sourced by scripts that need the simulated gateway on a free loopback
# address (the demo, the end-to-end tests).
#
# start_fake_gateway PROGRAM LOG PREFIX: starts PROGRAM (fake-gateway) on the
# first of PREFIX.2 ... PREFIX.40 where port 5099 is free, its output going
# to LOG. Sets GATEWAY_PID and GATEWAY_ADDRESS; returns 1 when no address
# was free, LOG then holding the last refusal.
start_fake_gateway() {
  local program=$1 log=$2 prefix=$3 n
  for n in $(seq 2 40); do
    "$program" "$prefix.$n" >"$log" 2>&1 &
    GATEWAY_PID=$!
    # Its first line says it listens; a taken address ends it at once.
    for _ in $(seq 100); do
      grep -q listening "$log" && break
      kill -0 "$GATEWAY_PID" 2>/dev/null || break
      sleep 0.05
    done
    if grep -q listening "$log"; then
      GATEWAY_ADDRESS=$prefix.$n
      return 0
    fi
    kill "$GATEWAY_PID" 2>/dev/null || true
    wait "$GATEWAY_PID" 2>/dev/null || true
    GATEWAY_PID=
  done
  return 1
}
