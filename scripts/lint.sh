#!/usr/bin/env bash
# The house rules: every tracked C++ source formatted as .clang-format says, and no clang-tidy
# finding (.clang-tidy) in the project's sources and headers. clang-tidy reads the debug build's
# compile commands (configured here when missing) and the release build's for the benchmarks,
# without the flags that only GCC knows. Exits non-zero on any finding and lists them per file.
#   bash scripts/lint.sh [-j N]
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
if [ "${1:-}" = "-j" ] && [ -n "${2:-}" ]; then jobs=$2; fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t sources < <(find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi

status=0
mkdir -p build/lint
echo "== lint: clang-format (${#sources[@]} files, -j $jobs)"
# Many files to one clang-format: starting it costs more than checking a file. It names each file
# that differs in its messages; a batch that fails without naming one (a file it cannot read, a bad
# .clang-format) fails the lint with its output.
rm -rf build/lint/format
mkdir -p build/lint/format
printf '%s\n' "${sources[@]}" | xargs -d '\n' -P "$jobs" -n 40 sh -c \
    'out=$(mktemp build/lint/format/batch.XXXXXX)
     clang-format --dry-run -Werror "$@" >"$out" 2>&1 || echo "$out" >"$out.failed"' _
violation=': error: code should be clang-formatted'
mapfile -t unformatted < <(grep -h "$violation" build/lint/format/batch.* | sed 's/:[0-9]*:[0-9]*: error: .*//' | sort -u)
for failed in build/lint/format/*.failed; do
    [ -e "$failed" ] || continue
    batch=$(cat "$failed")
    if ! grep -q "$violation" "$batch"; then
        echo "lint: clang-format failed:"
        cat "$batch"
        status=1
    fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "lint: these files are not formatted; run clang-format -i on them:"
    printf '  %s\n' "${unformatted[@]}"
    status=1
fi

echo "== lint: clang-tidy (-j $jobs)"
[ -f build/debug/compile_commands.json ] || cmake --preset debug >/dev/null
# One compile command per source: the framework, the platform and some tests are compiled once
# per variant, and their variants differ too little to pay for analysing each. The benchmarks
# exist only in the release build; its commands are taken for them when it is configured. GCC-only
# flags would reach clang-tidy's compiler as unknown options.
mkdir -p build/lint
python3 - build/lint/compile_commands.json build/debug/compile_commands.json build/release/compile_commands.json <<'PY'
import json, os, re, sys
seen, kept = set(), []
for database in sys.argv[2:]:
    if not os.path.exists(database):
        continue
    for entry in json.load(open(database)):
        if entry["file"] in seen:
            continue
        seen.add(entry["file"])
        # The units are read as written: without the test executables' precompiled headers
        # (GCC's, which clang cannot read), so that a missing include shows here.
        command = re.sub(r" -include \S*/cmake_pch\.hxx| -Winvalid-pch", "", entry["command"])
        entry["command"] = command.replace(" -Wno-restrict", "")
        kept.append(entry)
json.dump(kept, open(sys.argv[1], "w"), indent=1)
PY
root=$(pwd)
mapfile -t units < <(python3 -c 'import json, sys; print("\n".join(e["file"] for e in json.load(open(sys.argv[1]))))' \
    build/lint/compile_commands.json)
results=build/lint/results
rm -rf "$results"
mkdir -p "$results"
# One report per translation unit, so that parallel runs do not interleave their lines; each unit
# done is counted, and the count shown while clang-tidy runs.
printf '%s\n' "${units[@]}" | xargs -P "$jobs" -I{} sh -c \
    'out="$1/$(printf %s "$2" | tr / _).txt"
     clang-tidy -p build/lint --quiet --warnings-as-errors="*" "$2" >"$out" 2>&1 || echo "$2" >>"$1/failed"
     echo "$2"' \
    _ "$results" {} | python3 scripts/progress.py "clang-tidy" --count ${#units[@]} units
if [ -f "$results/failed" ]; then
    status=1
    finding='^/.*:[0-9]+:[0-9]+: (warning|error): '
    if grep -qhE "$finding" "$results"/*.txt; then
        # A header's finding comes from every unit that includes it: each is listed once.
        echo "lint: clang-tidy findings, by file (fix them, or say in .clang-tidy why a check does not fit):"
        grep -hE "$finding" "$results"/*.txt | sed -e "s|^$root/||" -e 's/,-warnings-as-errors\]/]/' |
            sort -u | sort -t: -k1,1 -k2,2n -k3,3n |
            awk -F: '$1 != file { file = $1; print "  " file } { sub(/^[^:]*:/, ""); print "    " $0 }'
    fi
    # A unit that failed without a finding of its own (it could not be read or compiled) is shown
    # whole, whatever the others found.
    while IFS= read -r unit; do
        report="$results/$(printf %s "$unit" | tr / _).txt"
        grep -qE "$finding" "$report" && continue
        echo "lint: clang-tidy failed without a finding on $unit:"
        sed 's/^/  /' "$report"
    done <"$results/failed"
fi
[ $status -eq 0 ] && echo "lint: clean"
exit $status
