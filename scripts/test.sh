#!/usr/bin/env bash
# Builds both builds (x86-64 with sanitizers, i386 under qemu) and runs every test; also builds the
# release benchmarks and runs each briefly, runs every fuzz target briefly, then checks the house
# rules (formatting, clang-tidy). Exits non-zero on any failure.
# Tests that pass are not listed; a failing test's output is shown in full as it fails, and the
# summary of every build comes at the end (full logs: build/<preset>/test-output.log). A phase that
# runs long shows how far it is at least every 30 seconds; the end lists every phase's time.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
status=0
summary=()
phases=()

# Sets cpu to the seconds of CPU (user + system) that this shell's finished children have used so
# far; `times` must run in this shell, not in a subshell of its own.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
cpu=0
cpu_seconds() {
  times >"$times_file"
  cpu=$(awk 'NR == 2 {
      total = 0
      for (i = 1; i <= 2; ++i) { split($i, part, /m|s/); total += part[1] * 60 + part[2] }
      printf "%.0f", total }' "$times_file")
}

# phase NAME COMMAND...: runs COMMAND and notes its wall and CPU time; answers COMMAND's status.
phase() {
  local name=$1 wall_start=$SECONDS cpu_start rc=0
  shift
  cpu_seconds
  cpu_start=$cpu
  "$@" || rc=$?
  cpu_seconds
  phases+=("$(printf '%-16s %6d s %7d s' "$name" $((SECONDS - wall_start)) $((cpu - cpu_start)))")
  return $rc
}

configure_and_build() {
  local preset=$1
  echo "== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" 2>&1 | python3 scripts/progress.py "$preset build" --ninja
  return "${PIPESTATUS[0]}"
}

run_tests() {
  local preset=$1
  local log=build/$preset/test-output.log
  echo "== $preset: test"
  set +e
  ctest --preset "$preset" -j "$jobs" --output-on-failure 2>&1 | tee "$log" |
    python3 scripts/progress.py "$preset tests" --ctest
  local result=${PIPESTATUS[0]}
  set -e
  [ "$result" -eq 0 ] || status=1
  summary+=("$preset: $(grep -E 'tests passed' "$log" || echo "no summary, see $log")")
}

# Shows a status line while a phase prints nothing for a while.
heartbeat() {
  local name=$1
  shift
  "$@" 2>&1 | python3 scripts/progress.py "$name" --pass
  return "${PIPESTATUS[0]}"
}

# Says what apt-get is at on a fresh machine; python3, which the status lines below need, comes here.
phase "bootstrap" bash scripts/bootstrap.sh
for preset in debug i386; do
  phase "$preset build" configure_and_build "$preset"
  phase "$preset tests" run_tests "$preset"
done
echo "== release: every benchmark, briefly"
phase "benchmarks" heartbeat benchmarks bash scripts/bench.sh --smoke || { status=1; summary+=("benchmarks: failed"); }
# A short run of every fuzz target from its seeds, so that a reader that crashes again fails CI.
echo "== fuzz"
phase "fuzz" heartbeat fuzz bash scripts/fuzz.sh 15 || { status=1; summary+=("fuzz: failed"); }
echo "== lint"
phase "lint" heartbeat lint bash scripts/lint.sh -j "$jobs" || { status=1; summary+=("lint: failed"); }

echo "== time per phase (wall, and CPU: user + system of all its processes)"
printf '%s\n' "${phases[@]}"
cpu_seconds
printf '%-16s %6d s %7d s\n' "all" "$SECONDS" "$cpu"
echo "== summary"
printf '%s\n' "${summary[@]}"
[ $status -eq 0 ] || echo "failed tests are listed at the end of each build's test output above"
exit $status
