#!/usr/bin/env bash
# Builds the benchmarks of the release configuration, with the plug-ins they load, and runs every
# benchmark program in build/release/bench/.
#   bash scripts/bench.sh            full runs: each program prints its own tables, and a summary
#                                    of every goal follows (figure, goal, PASS/FAIL); the exit
#                                    status is non-zero only when a program failed
#   bash scripts/bench.sh --strict   the same, and a goal that is not met fails the script too
#   bash scripts/bench.sh --smoke    each program briefly, to show that it builds, starts and ends
#                                    well (no timing, no summary); a failing program fails the script
# Further arguments go to every program (for example --benchmark_filter=...); a goal whose figure
# a program did not measure is listed as missing and counts as not met.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
strict=0
while [ $# -gt 0 ]; do
    case "$1" in
        --smoke) smoke=1 ;;
        --strict) strict=1 ;;
        *) break ;;
    esac
    shift
done

# Every goal the benchmarks check: the name a program reports it by (bench/Goals.h) and the most
# the figure may be. A program's other figures are shown below these, apart.
expected_goals() {
    cat <<'EOF'
# user functions and numeric methods against hand-written loops: ratio of medians
user_function:Tabulator10_MainFunction/Tabulator10_HandLoop 1.05
user_function:Tabulator3_MainFunction/Tabulator3_HandLoop   1.05
user_function:Simpson_Method/Simpson_HandLoop               1.05
user_function:Derivative_Method/Derivative_HandLoop         1.05
# a tabulator's whole table through the host against a bare loop over its grid: ratio of medians
table_build:Tabulator9_Table/Tabulator9_BareLoop            1.3
table_build:Tabulator10_Table/Tabulator10_BareLoop          1.02
# a newer calculation event through the host against a direct call of the step: ratio of medians
event_cost:NewerEvent/DirectCalcStep                        2
# what an older event costs beyond the direct call, over the register reads its masking needs
event_cost:(OlderEvent-DirectCalcStep)/MaskingReadsOnly     1.25
# a table growing a row a step over N and 2N steps (2N up to 10^6 rows): median time(2N)/time(N),
# and the peak of host matrix memory over the data
recorder:Recorder/15625:time(2N)/time(N)                    2.2
recorder:Recorder/62500:time(2N)/time(N)                    2.2
recorder:Recorder/250000:time(2N)/time(N)                   2.2
recorder:Recorder/500000:time(2N)/time(N)                   2.2
recorder:Recorder/15625:peak/data                           1.5
recorder:Recorder/62500:peak/data                           1.5
recorder:Recorder/250000:peak/data                          1.5
recorder:Recorder/500000:peak/data                          1.5
recorder:SmootherFedByRecorder/250:peak/data                1.5
recorder:SmootherFedByRecorder/1000:peak/data               1.5
recorder:ColumnJoinFedByRecorder/250:peak/data              1.5
recorder:ColumnJoinFedByRecorder/1000:peak/data             1.5
# blockhost's runner: its own cost per step (run minus events) over the events, median of pairs
runner:records_nothing:own/events                           3
runner:records_one_double:own/events                        3
runner:two_blocks_link_three_scalars:own/events             3
# examples/million-steps.toml (10^6 steps, recording), median seconds of whole runs
runner:million_steps:seconds                                10
# reading a diagram whose series or matrix file is 16 MiB: peak resident growth over the file
run_memory:series_of_scalars:peak/file                      2
run_memory:matrix_of_digits:peak/file                       2
run_memory:matrix_of_decimals:peak/file                     2
# --every-step: peak resident growth per step between 4000 and 16000 steps, in bytes
run_memory:every_step:bytes/step                            64
# --load-texts of a 64 MiB file: peak resident growth beyond the same run without it, over the file
run_memory:load_texts_ignored:peak/file                     1.5
run_memory:load_texts_one_block:peak/file                   1.5
run_memory:load_texts_calculators:peak/file                 1.5
# --load-texts of a 16 MiB file with one model copy of 16 MiB (the largest word), as above but
# beyond the copy of the word that the calculator keeps by its load rule (the whole is shown too)
run_memory:load_texts_model_copy:peak_beyond_plugin_copy/file 1.5
# preparing a chain of simple calculators that send their functions down it as they load:
# median time(2000 blocks)/time(1000 blocks) of interleaved pairs, and the median seconds of 2000
loaded_chain:time(2000)/time(1000)                          4.5
loaded_chain:2000_blocks:seconds                            2
# `blockhost run` of 10,000 blocks on template copies: seconds from SIGTERM to its end at the worst
# of the moments of its phases (found by watching its folders), median of the rounds
signal_exit:10000_blocks:seconds                            1
EOF
}

# Prints the summary of the expected goals and of the further figures in the programs' lines;
# answers 1 when a goal is not met.
summarise() {
    local lines=$1
    awk '
        function number(text) { return text ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
        FNR == NR {
            if ($0 ~ /^[ \t]*(#|$)/) next
            order[++goals] = $1
            want[$1] = $2
            next
        }
        $1 == "GOAL" || $1 == "FIGURE" {
            if (!(($2) in kind) && !(($2) in want)) further[++others] = $2
            kind[$2] = $1
            value[$2] = $3
            limit[$2] = $4
        }
        END {
            format = "%-60s %10s %8s  %s\n"
            printf format, "goal", "figure", "at most", "result"
            failed = 0
            for (i = 1; i <= goals; ++i) {
                name = order[i]
                if (!(name in kind) || kind[name] != "GOAL") {
                    printf format, name, "missing", want[name], "FAIL"
                    ++failed
                    continue
                }
                result = number(value[name]) && value[name] + 0 <= want[name] + 0 ? "PASS" : "FAIL"
                if (result == "FAIL") ++failed
                if (limit[name] + 0 != want[name] + 0)
                    result = result " (the program names " limit[name] " as its goal)"
                printf format, name, value[name], want[name], result
            }
            if (others > 0) {
                printf "\nfurther figures (not among the goals above)\n"
                for (i = 1; i <= others; ++i) {
                    name = further[i]
                    if (kind[name] == "GOAL") {
                        note = number(value[name]) && value[name] + 0 <= limit[name] + 0 ? "within" : "above"
                        printf format, name, value[name], limit[name], note " its own mark"
                    } else {
                        printf format, name, value[name], "", limit[name]
                    }
                }
            }
            printf "\n%d goals: %d met, %d not met or missing\n", goals, goals - failed, failed
            exit (failed > 0)
        }
    ' <(expected_goals) "$lines"
}

cmake --preset release >/dev/null
# Only the benchmarks and what they load; a compiler's message shows as it comes.
cmake --build --preset release -j "$(nproc)" --target benchmarks 2>&1 | python3 scripts/progress.py "release build" --ninja
[ "${PIPESTATUS[0]}" -eq 0 ] || { echo "bench: the release build failed"; exit 1; }
mapfile -t programs < <(find build/release/bench -maxdepth 1 -type f -perm -u+x | sort)
if [ ${#programs[@]} -eq 0 ]; then
    echo "bench: no benchmark programs in build/release/bench" >&2
    exit 1
fi

status=0
if [ $smoke -eq 1 ]; then
    unset KIV_BENCH_GOALS
    export KIV_BENCH_SMOKE=1  # a program whose full run takes long runs a short one
    for program in "${programs[@]}"; do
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
fi

KIV_BENCH_GOALS=$(mktemp)
export KIV_BENCH_GOALS
trap 'rm -f "$KIV_BENCH_GOALS"' EXIT
failed=()
for program in "${programs[@]}"; do
    echo "== $program"
    rc=0
    "$program" "$@" || rc=$?
    if [ $rc -ne 0 ]; then
        failed+=("$(basename "$program") (exit status $rc)")
        status=1
    fi
done

echo
echo "== summary: every goal, the median figure of this run against it"
goals_met=0
summarise "$KIV_BENCH_GOALS" || goals_met=1
if [ ${#failed[@]} -gt 0 ]; then
    echo "failed programs (their figures may be missing above): ${failed[*]}"
fi
if [ $goals_met -ne 0 ]; then
    if [ $strict -eq 1 ]; then
        status=1
    else
        echo "(a goal not met is reported, not failed: one run on a shared machine proves little; --strict fails on it)"
    fi
fi
exit $status
