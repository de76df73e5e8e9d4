#!/usr/bin/env bash
# Builds both builds (x86-64 with sanitizers, i386 under qemu) and runs every test; also builds the
# release configuration and runs every benchmark briefly, runs every fuzz target briefly, then checks
# the house rules (formatting, clang-tidy). Exits non-zero on any failure.
# Tests that pass are not listed; a failing test's output is shown in full as it fails, and the
# summary of every build comes at the end (full logs: build/<preset>/test-output.log).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

jobs=$(nproc)
status=0
summary=()

run_tests() {
  local preset=$1
  local log=build/$preset/test-output.log
  echo "== $preset: test"
  set +e
  ctest --preset "$preset" -j "$jobs" --output-on-failure 2>&1 | tee "$log" |
    grep --line-buffered -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*(Passed|Skipped) +[0-9.]+ sec$'
  local result=${PIPESTATUS[0]}
  set -e
  [ "$result" -eq 0 ] || status=1
  summary+=("$preset: $(grep -E 'tests passed' "$log" || echo "no summary, see $log")")
}

for preset in debug i386; do
  echo "== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  run_tests "$preset"
done
echo "== release: build"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
echo "== release: every benchmark, briefly"
bash scripts/bench.sh --smoke || { status=1; summary+=("benchmarks: failed"); }
# A short run of every fuzz target from its seeds, so that a reader that crashes again fails CI.
echo "== fuzz"
bash scripts/fuzz.sh 15 || { status=1; summary+=("fuzz: failed"); }
echo "== lint"
bash scripts/lint.sh -j "$jobs" || { status=1; summary+=("lint: failed"); }

echo "== summary"
printf '%s\n' "${summary[@]}"
[ $status -eq 0 ] || echo "failed tests are listed at the end of each build's test output above"
exit $status
