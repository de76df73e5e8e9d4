#!/usr/bin/env bash
# Builds both builds (x86-64 with sanitizers, i386 under qemu) and runs every test; also builds the
# release configuration and runs every benchmark briefly, then checks the house rules (formatting,
# clang-tidy). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

jobs=$(nproc)
status=0
for preset in debug i386; do
  echo "== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  ctest --preset "$preset" -j "$jobs" || status=1
done
echo "== release: build"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
echo "== release: every benchmark, briefly"
bash scripts/bench.sh --smoke || status=1
echo "== lint"
bash scripts/lint.sh -j "$jobs" || status=1
exit $status
