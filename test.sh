#!/usr/bin/env bash
# Builds and runs every test: the normal build, an AddressSanitizer +
# UndefinedBehaviorSanitizer build, a ThreadSanitizer build, then every fuzz
# target for a fixed, seeded number of runs. Any failure fails the whole run.
#
#   ./test.sh                 everything
#   ./test.sh normal tsan     only the named stages (normal, asan, tsan, fuzz)
#
# The suites run in a private network namespace where the kernel allows one,
# so nothing but loopback can be reached.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

if [ -z "${KESTREL_IN_NETNS:-}" ]; then
  bash scripts/install-deps.sh
  if unshare -n true 2>/dev/null; then
    exec unshare -n env KESTREL_IN_NETNS=1 bash -c 'ip link set lo up && exec bash "$0" "$@"' "$ROOT/test.sh" "$@"
  fi
  echo "note: no private network namespace here; the tests use loopback only"
fi

STAGES=("$@")
[ ${#STAGES[@]} -eq 0 ] && STAGES=(normal asan tsan fuzz)
JOBS=$(nproc)
FUZZ_RUNS=${FUZZ_RUNS:-20000}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
# What the GUI toolkit's libraries keep for the life of the process.
export LSAN_OPTIONS="suppressions=$ROOT/tools/kestrel-flash/tests/lsan.supp"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
export LC_ALL=C

configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "build/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "build/$dir" -j"$JOBS"
}

run_ctest() {
  local dir=$1; shift
  # ThreadSanitizer cannot map its shadow memory with full address-space
  # randomisation on newer kernels; run it without randomisation.
  local prefix=()
  [ "$dir" = tsan ] && prefix=(setarch "$(uname -m)" -R)
  (cd "build/$dir" && "${prefix[@]}" ctest --output-on-failure -j"$JOBS" "$@")
}

run_fuzzers() {
  local found=0 src name fuzzer work rc
  # One run per fuzz source, so a target that failed to build fails here too.
  while IFS= read -r src; do
    found=1
    name=$(basename "$src" .cpp)
    fuzzer=$(find build/fuzz -type f -name "$name" -perm -u+x | head -n 1)
    if [ -z "$fuzzer" ]; then echo "fuzz target $name was not built"; return 1; fi
    work=$(mktemp -d)
    seeds=()
    [ -d "$(dirname "$src")/corpus/$name" ] && seeds+=("$(dirname "$src")/corpus/$name")
    echo "== fuzz $name ($FUZZ_RUNS runs)"
    "$fuzzer" -runs="$FUZZ_RUNS" -seed=1 -max_len=4096 -rss_limit_mb=2048 \
      -artifact_prefix="$ROOT/build/fuzz/$name-" "$work" "${seeds[@]}" 2>&1 | tail -n 3
    rc=${PIPESTATUS[0]}
    rm -rf "$work"
    if [ "$rc" -ne 0 ]; then echo "fuzz target $name failed"; return 1; fi
  done < <(find "$ROOT" -path "$ROOT/build" -prune -o -path "$ROOT/build-*" -prune -o -name '*_fuzz.cpp' -print | sort)
  [ $found -eq 1 ] || echo "no fuzz targets yet"
}

for stage in "${STAGES[@]}"; do
  echo "===== stage: $stage"
  case $stage in
    normal) configure_and_build normal; run_ctest normal ;;
    asan)   configure_and_build asan -DKESTREL_SANITIZE=asan -DKESTREL_BENCH=OFF; run_ctest asan ;;
    tsan)   configure_and_build tsan -DKESTREL_SANITIZE=tsan -DKESTREL_BENCH=OFF; run_ctest tsan ;;
    fuzz)   configure_and_build fuzz -DKESTREL_FUZZ=ON -DKESTREL_TESTS=OFF -DKESTREL_BENCH=OFF \
              -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
            run_fuzzers ;;
    *) echo "unknown stage: $stage"; exit 2 ;;
  esac
done
echo "===== all stages passed: ${STAGES[*]}"
