#!/usr/bin/env bash
# Builds what the examples need (release) and runs examples through the host stand-in: the main
# example, a table of tabulator9's function (examples/tabulator9-table.toml), then an accumulator
# with a reset feeding a row recorder (examples/accumulator-reset.toml), a run of a million steps
# (examples/million-steps.toml) and a tabulator passing its function and a parameter on
# (examples/tabulator-exchange.toml). Everything it writes goes to build/release/example.
# Last, the simple calculator's two examples (examples/evaluator7-*.toml), to standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== checking the Debian packages the build needs (installing them on a fresh machine takes minutes)"
bash scripts/bootstrap.sh
echo "== building blockhost and the plug-ins of the examples (release; the first build takes a few minutes)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target blockhost accumulatorb recorderb \
  tabulator9 tabulator10 evaluator7 Z91 z91_templates

blockhost=build/release/blockhost/blockhost
out=build/release/example
mkdir -p "$out"
echo "== $blockhost run examples/tabulator9-table.toml --matrix-dir $out"
echo "   (the block's outputs, one row per step)"
"$blockhost" run examples/tabulator9-table.toml --matrix-dir "$out"
echo "== tabulator9's table tab.Table ($out/tab.Table.csv: x, then the function's value)"
cat "$out/tab.Table.csv"
echo "== $blockhost run examples/accumulator-reset.toml --matrix-dir $out"
echo "   (recorded scalars, one row per step)"
"$blockhost" run examples/accumulator-reset.toml --matrix-dir "$out"
echo "== the recorder's table rec.X ($out/rec.X.csv: row number, recorded value)"
cat "$out/rec.X.csv"
long=$out/million-steps
mkdir -p "$long"
echo "== $blockhost run examples/million-steps.toml -o $long/million-steps.csv"
TIMEFORMAT='   took %R s'
time "$blockhost" run examples/million-steps.toml -o "$long/million-steps.csv"
echo "   $(($(wc -l <"$long/million-steps.csv") - 1)) rows; the last: $(tail -n 1 "$long/million-steps.csv")"
echo "   the recorder's table $long/rec.X.csv: $(wc -l <"$long/rec.X.csv") rows; the last: $(tail -n 1 "$long/rec.X.csv")"
exchange=$out/exchange
mkdir -p "$exchange"
echo "== $blockhost run examples/tabulator-exchange.toml -o $exchange/exchange.csv"
"$blockhost" run examples/tabulator-exchange.toml -o "$exchange/exchange.csv"
cat "$exchange/exchange.csv"
echo "== the receiving tabulator's last table ($exchange/dst.Table.csv)"
cat "$exchange/dst.Table.csv"
for example in evaluator7-steps evaluator7-pass-parameter; do
  echo "== $blockhost run examples/$example.toml"
  "$blockhost" run "examples/$example.toml"
done
