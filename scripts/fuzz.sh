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
# more than 10 s, or a run that needs more than 2 GiB, is a fault too. FUZZ_JOBS (default: every
# core) bounds the build's jobs on a shared machine.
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
cmake --build build/fuzz -j "${FUZZ_JOBS:-$(nproc)}" >build/fuzz/build.log 2>&1 || { cat build/fuzz/build.log; exit 1; }

for target in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$target" build/fuzz/artifacts
  echo "== fuzz $target for ${seconds}s"
  if ! "build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ "build/fuzz/corpus/$target" "fuzz/corpus/$target" \
    >"build/fuzz/$target.log" 2>&1; then
    tail -60 "build/fuzz/$target.log"
    echo "fuzz: $target found a fault (input in build/fuzz/artifacts/)"
    exit 1
  fi
  tail -3 "build/fuzz/$target.log"
done
