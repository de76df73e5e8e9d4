#!/usr/bin/env bash
# Builds the release configuration and runs an example diagram through the host stand-in: an
# accumulator with a reset feeding a row recorder (examples/accumulator-reset.toml).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
out=build/release/example
mkdir -p "$out"
echo "== blockhost run examples/accumulator-reset.toml (recorded scalars, one row per step)"
build/release/host/blockhost run examples/accumulator-reset.toml --matrix-dir "$out"
echo "== the recorder's table rec.X ($out/rec.X.csv: row number, recorded value)"
cat "$out/rec.X.csv"
