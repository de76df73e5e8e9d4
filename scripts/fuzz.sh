#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in build/fuzz
# and runs each for SECONDS (default 30), starting from the seeds in fuzz/corpus/<target>/. New
# inputs go to build/fuzz/corpus/<target>/, crashes to build/fuzz/artifacts/. Exits non-zero on a
# fault.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     TARGET: a folder name of fuzz/corpus (default: all)
#
# CI runs every target briefly; a longer run of one or a few, say `scripts/fuzz.sh 600 series
# language`, keeps what it learnt in build/fuzz/corpus for the next run. An input that hangs for
# more than 10 s, or a run that needs more than 2 GiB, is a fault too. Targets run side by side, one
# per core; FUZZ_JOBS (default: every core) bounds the build's jobs and the targets run at once on a
# shared machine.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
bash scripts/bootstrap.sh

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi
for target in "${targets[@]}"; do
  [ -d "fuzz/corpus/$target" ] || { echo "fuzz: no target $target (see fuzz/corpus/)"; exit 2; }
done

mkdir -p build/fuzz
cmake -S . -B build/fuzz -G Ninja -DKIV_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
# Only the targets and what they load; a compiler's message shows as it comes, the rest goes to
# build/fuzz/build.log.
cmake --build build/fuzz -j "${FUZZ_JOBS:-$(nproc)}" --target fuzzers 2>&1 |
  python3 scripts/progress.py "fuzz build" --ninja --log build/fuzz/build.log
[ "${PIPESTATUS[0]}" -eq 0 ] || exit 1

# Each target is one process on one core: as many run at a time as there are cores. A target
# prints its last lines when it ends; a fault stops the launch of the others.
mkdir -p build/fuzz/artifacts build/fuzz/results
rm -f build/fuzz/results/*
# A target's report goes out whole, under a lock, so that reports of targets ending together do
# not mix their lines.
fuzz_one() {
  local target=$1 log=build/fuzz/$1.log report=build/fuzz/results/$1.report
  if "build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ "build/fuzz/corpus/$target" "fuzz/corpus/$target" \
    >"$log" 2>&1; then
    { echo "== fuzz $target: done"; tail -3 "$log"; } >"$report"
  else
    { echo "== fuzz $target: fault"; tail -60 "$log"
      echo "fuzz: $target found a fault (input in build/fuzz/artifacts/)"; } >"$report"
    : >"build/fuzz/results/$target.fault"
  fi
  flock build/fuzz/results/lock cat "$report"
}
at_once=${FUZZ_JOBS:-$(nproc)}
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$at_once" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  compgen -G "build/fuzz/results/*.fault" >/dev/null && break
  mkdir -p "build/fuzz/corpus/$target"
  flock build/fuzz/results/lock echo "== fuzz $target for ${seconds}s"
  fuzz_one "$target" &
  running=$((running + 1))
done
wait
if compgen -G "build/fuzz/results/*.fault" >/dev/null; then exit 1; fi
