#!/usr/bin/env bash
# Usage: Interrupted.sh WORK SIGNAL PLUGINS BLOCKHOST [ARGS...]
# Starts a run that would take for ever, sends it SIGNAL once its outputs are being written, and
# checks that it ends with 128 + the signal's number and leaves the output folder as it was.
# SIGNAL PIPE instead runs it into a pipe whose reader goes away: the run fails (1) and leaves the
# folder as it was. SIGNAL KILL leaves the run no chance to clean up: the next run into the same
# folder removes what it left. SIGNAL TERM-REPEATED writes every step's file, then sends SIGTERM
# again and again while the run stops and removes its thousands of files, as GNU timeout sends
# its signal twice: the removal is not cut short.
set -u
work=$1 signal=$2 plugins=$3

# What a run hands to a detached process to remove may take a moment to go: waits up to 30 s for
# the run's hidden folders to leave the output folder.
settle() {
  for _ in $(seq 300); do
    compgen -G "$work/out/.blockhost-run.*" >/dev/null || return 0
    sleep 0.1
  done
}
shift 3
set -m  # a background job of a script would otherwise start with SIGINT ignored

rm -rf "$work"
mkdir -p "$work/out"
cat >"$work/endless.toml" <<'TOML'
steps = 2000000000
[[blocks]]
name = "a"
plugin = "probenewer"
[record]
scalars = ["a.Quotient"]
matrices = ["a.Table"]
TOML
echo old >"$work/out/run.csv"

if [ "$signal" = PIPE ]; then
  "$@" run "$work/endless.toml" --matrix-dir "$work/out" --plugins "$plugins" 2>"$work/stderr" | head -c 100 >/dev/null
  status=${PIPESTATUS[0]}
  failed=0
  [ "$status" -eq 1 ] || { echo "exit status $status, expected 1"; failed=1; }
  grep -q "cannot write the output to standard output" "$work/stderr" || { echo "no message"; failed=1; }
  left=$(ls -A "$work/out")
  [ "$left" = "run.csv" ] || { echo "left in the output folder: $left"; failed=1; }
  [ $failed -eq 0 ] || cat "$work/stderr"
  exit $failed
fi

repeated=0
every=()
if [ "$signal" = TERM-REPEATED ]; then
  signal=TERM repeated=1 every=(--every-step)
fi
"$@" run "$work/endless.toml" -o "$work/out/run.csv" "${every[@]}" --plugins "$plugins" 2>"$work/stderr" &
pid=$!
for _ in $(seq 600); do
  compgen -G "$work/out/.blockhost-run.*" >/dev/null && break
  sleep 0.1
done
compgen -G "$work/out/.blockhost-run.*" >/dev/null || { echo "the run never started writing"; kill -KILL $pid; exit 1; }
sleep 0.2
if [ $repeated -eq 1 ]; then
  for _ in $(seq 600); do
    [ "$(ls "$work"/out/.blockhost-run.* | wc -l)" -ge 3000 ] && break
    sleep 0.1
  done
  for _ in $(seq 300); do
    kill -s TERM $pid 2>/dev/null || break
    sleep 0.01
  done
else
  kill -s "$signal" $pid
fi
wait $pid
status=$?

expected=$((128 + $(kill -l "$signal")))
failed=0
if [ "$signal" = KILL ]; then
  [ "$status" -eq "$expected" ] || { echo "exit status $status, expected $expected"; failed=1; }
  compgen -G "$work/out/.blockhost-run.*" >/dev/null || { echo "the killed run left nothing to clean up"; failed=1; }
  sed 's/^steps = .*/steps = 2/' "$work/endless.toml" >"$work/short.toml"
  "$@" run "$work/short.toml" -o "$work/out/run.csv" --plugins "$plugins" 2>"$work/stderr"
  status=$?
  [ "$status" -eq 0 ] || { echo "the next run: exit status $status"; failed=1; }
  settle
  left=$(ls -A "$work/out" | tr '\n' ' ')
  [ "$left" = "a.Table.csv run.csv " ] || { echo "left in the output folder: $left"; failed=1; }
  [ $failed -eq 0 ] || cat "$work/stderr"
  exit $failed
fi
[ "$status" -eq "$expected" ] || { echo "exit status $status, expected $expected"; failed=1; }
settle
grep -q "interrupted by signal" "$work/stderr" || { echo "no message on standard error"; failed=1; }
left=$(ls -A "$work/out")
[ "$left" = "run.csv" ] || { echo "left in the output folder: $left"; failed=1; }
[ "$(cat "$work/out/run.csv")" = old ] || { echo "run.csv was replaced"; failed=1; }
[ $failed -eq 0 ] || cat "$work/stderr"
exit $failed
