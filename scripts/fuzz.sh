#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in build/fuzz
# and runs each for SECONDS (default 30), starting from the seeds in fuzz/corpus/<target>/. New
# inputs go to build/fuzz/corpus/<target>/, crashes to build/fuzz/artifacts/. Exits non-zero on a
# fault.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
bash scripts/bootstrap.sh

cmake -S . -B build/fuzz -G Ninja -DKIV_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "$(nproc)" >build/fuzz/build.log 2>&1 || { cat build/fuzz/build.log; exit 1; }

for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  mkdir -p "build/fuzz/corpus/$target" build/fuzz/artifacts
  echo "== fuzz $target for ${seconds}s"
  if ! "build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/ "build/fuzz/corpus/$target" "$seeds" >build/fuzz/$target.log 2>&1; then
    tail -60 "build/fuzz/$target.log"
    echo "fuzz: $target found a fault (input in build/fuzz/artifacts/)"
    exit 1
  fi
  tail -3 "build/fuzz/$target.log"
done
