#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark program in build/release/bench/.
#   bash scripts/bench.sh            full runs: each program prints its ratios of medians
#   bash scripts/bench.sh --smoke    each program briefly, to show that it builds, starts and ends
#                                    well (no timing); a failing program fails the script
# Further arguments go to every program (for example --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
if [ "${1:-}" = "--smoke" ]; then
    smoke=1
    shift
fi

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
mapfile -t programs < <(find build/release/bench -maxdepth 1 -type f -perm -u+x | sort)
if [ ${#programs[@]} -eq 0 ]; then
    echo "bench: no benchmark programs in build/release/bench" >&2
    exit 1
fi

status=0
for program in "${programs[@]}"; do
    if [ $smoke -eq 0 ]; then
        echo "== $program"
        "$program" "$@" || status=1
        continue
    fi
    log=$(mktemp)
    rc=0
    "$program" --benchmark_min_time=0.001 "$@" >"$log" 2>&1 || rc=$?
    if [ $rc -eq 0 ]; then
        echo "bench: $(basename "$program") ran"
    else
        echo "bench: $(basename "$program") failed (exit status $rc):"
        cat "$log"
        status=1
    fi
    rm -f "$log"
done
exit $status
