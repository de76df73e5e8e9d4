#!/usr/bin/env bash
# Plants faults one at a time in a scratch clone and says which of them the debug suite catches.
# A developer's tool; CI does not run it. See usage below and scripts/README.md.
set -uo pipefail

usage() {
  cat <<'EOF'
usage: bash scripts/faults.sh [--tests REGEX] [--clone DIR] [--jobs N] PATH...

Each PATH is a fault diff (a `git diff` of tracked sources, paths relative to the repository's
root) or a folder searched recursively for *.diff, taken in the order of their paths. Each diff
alone is applied to a scratch clone at this repository's committed HEAD (uncommitted changes of the
working tree are NOT taken: commit them first), the debug preset is built incrementally, the tests
matching REGEX run first (ctest -R) and then the rest (ctest -E; everything when --tests is not
given), stopping at the first phase that fails; then the clone's sources are restored.

  --tests REGEX  the area's tests, run first (a ctest regular expression)
  --clone DIR    the scratch clone (default: ${TMPDIR:-/tmp}/kiv-faults/<repository folder's name>);
                 made on first use, reused afterwards; its build/ is kept between runs
  --jobs N       build and test jobs (default: the number of processors)

One line per fault:
  caught    DIFF  (first failing test)   a test failed
  not built DIFF                         the debug build failed with the fault in
  no apply  DIFF                         git apply refused the diff
  passed    DIFF                         every test passed: no test catches this fault
Exit status: 0 when every fault was caught, 1 otherwise, 2 for a usage error.
Logs of the last run: DIR/build/faults-log/.
EOF
}

die_usage() {
  echo "faults.sh: $*" >&2
  echo "run 'bash scripts/faults.sh --help' for the usage" >&2
  exit 2
}

tests_regex=""
clone=""
jobs=$(nproc 2>/dev/null || echo 2)
paths=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --tests) [ $# -ge 2 ] && [ -n "$2" ] || die_usage "--tests needs a regular expression"; tests_regex=$2; shift 2 ;;
    --tests=*) tests_regex=${1#--tests=}; [ -n "$tests_regex" ] || die_usage "--tests needs a regular expression"; shift ;;
    --clone) [ $# -ge 2 ] && [ -n "$2" ] || die_usage "--clone needs a folder"; clone=$2; shift 2 ;;
    --clone=*) clone=${1#--clone=}; [ -n "$clone" ] || die_usage "--clone needs a folder"; shift ;;
    --jobs) [ $# -ge 2 ] || die_usage "--jobs needs a number"; jobs=$2; shift 2 ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    --) shift; paths+=("$@"); break ;;
    -*) die_usage "unknown option $1" ;;
    *) paths+=("$1"); shift ;;
  esac
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || die_usage "--jobs wants a positive number, not '$jobs'"
[ ${#paths[@]} -gt 0 ] || die_usage "no fault diff or folder given"

# The diffs, in the order given; each folder's diffs sorted by path.
diffs=()
for path in "${paths[@]}"; do
  if [ -d "$path" ]; then
    found=()
    while IFS= read -r -d '' file; do found+=("$file"); done \
      < <(find "$path" -type f -name '*.diff' -print0 | LC_ALL=C sort -z)
    [ ${#found[@]} -gt 0 ] || die_usage "no *.diff under $path"
    diffs+=("${found[@]}")
  elif [ -f "$path" ]; then
    diffs+=("$path")
  else
    die_usage "$path is neither a file nor a folder"
  fi
done

command -v python3 >/dev/null || die_usage "python3 is needed (scripts/progress.py shows long phases)"
script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
progress=$script_dir/progress.py
repo=$(git -C "$script_dir" rev-parse --show-toplevel 2>/dev/null) || die_usage "$script_dir is not in a git repository"
repo_git=$(cd "$repo" && cd "$(git rev-parse --git-common-dir)" && pwd -P)
sha=$(git -C "$repo" rev-parse --verify HEAD) || die_usage "the repository has no HEAD commit"
[ -n "$clone" ] || clone=${TMPDIR:-/tmp}/kiv-faults/$(basename "$repo")
clone=$(realpath -m "$clone")
case "$clone/" in
  "$(realpath "$repo")"/*) die_usage "the clone $clone must lie outside the working tree $repo" ;;
esac

# A clone that this script made carries this mark; any other folder is refused, since restoring
# the clone discards every change in it.
mark=.git/kiv-faults-clone
if [ ! -e "$clone/$mark" ]; then
  if [ -e "$clone" ] && [ -n "$(ls -A "$clone" 2>/dev/null)" ]; then
    die_usage "$clone exists and is not a clone made by this script; name another with --clone"
  fi
  echo "making the scratch clone $clone"
  mkdir -p "$(dirname "$clone")" || exit 2
  git clone --quiet --no-checkout "$repo" "$clone" || die_usage "git clone into $clone failed"
  touch "$clone/$mark"
fi
clone_git=$(cd "$clone" && cd "$(git rev-parse --git-common-dir)" && pwd -P)
if [ "$(git -C "$clone" rev-parse --show-toplevel)" != "$clone" ] || [ "$clone_git" = "$repo_git" ]; then
  die_usage "$clone is not a separate clone"
fi

# The diffs are read from the clone's folder: make their paths absolute first.
declare -a diff_files
for i in "${!diffs[@]}"; do diff_files[i]=$(realpath "${diffs[i]}"); done

restore() {
  git -C "$clone" checkout --quiet -- . 2>/dev/null
  git -C "$clone" clean -fdq -e /build/
}
interrupted() {
  trap - INT TERM
  echo
  echo "interrupted: restoring the clone"
  restore
  exit 130
}
trap interrupted INT TERM

if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "note: the working tree has uncommitted changes; the faults go into HEAD $(git -C "$repo" rev-parse --short HEAD) without them"
fi
git -C "$clone" fetch --quiet "$repo" "$sha" 2>/dev/null ||
  git -C "$clone" fetch --quiet "$repo" '+refs/heads/*:refs/remotes/origin/*' ||
  { echo "faults.sh: git fetch from $repo failed" >&2; exit 1; }
restore
git -C "$clone" checkout --quiet --detach --force "$sha" || { echo "faults.sh: cannot check out $sha in $clone" >&2; exit 1; }
restore

logs=$clone/build/faults-log
rm -rf "$logs"
mkdir -p "$logs"

# phase LABEL LOG COMMAND...: runs COMMAND in the clone with its output in LOG; a phase that runs
# long prints where it is (the last line of its output) whenever it has been quiet for 20 s.
phase() {
  local label=$1 log=$2
  shift 2
  # progress.py keeps SIGINT ignored, so that Ctrl-C stops the command and not its reader.
  (cd "$clone" && "$@") 2>&1 | (trap '' INT && exec python3 "$progress" "$label" --quiet --log "$log")
  return "${PIPESTATUS[0]}"
}

# first_failed LOG: the first test of ctest's "The following tests FAILED:" list.
first_failed() {
  awk '/^The following tests FAILED:/ { list = 1; next }
       list && /^[[:space:]]*[0-9]+ - / {
         sub(/^[[:space:]]*[0-9]+ - /, ""); sub(/ \([^()]*\)[[:space:]]*$/, ""); print; exit }' "$1"
}

# count_tests ARGS...: how many tests ctest would run with these selection arguments.
count_tests() {
  (cd "$clone" && ctest --preset debug -N "$@" 2>/dev/null) |
    awk '/^Total Tests:/ { print $3; found = 1 } END { if (!found) print 0 }'
}

if [ ! -f "$clone/build/debug/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  echo "configuring the debug preset in $clone"
  phase "configure" "$logs/configure.log" cmake --preset debug "${launcher[@]}" ||
    { echo "faults.sh: configuring failed, see $logs/configure.log" >&2; restore; exit 1; }
fi

# The clone's HEAD must build and pass first: against a failing suite every fault looks caught.
# A HEAD that passed once is not tested again.
passed_head=$clone/.git/kiv-faults-head-passed
echo "building HEAD $(git -C "$clone" rev-parse --short HEAD) without faults"
if ! phase "HEAD: build" "$logs/head.build.log" cmake --build --preset debug -j "$jobs"; then
  echo "faults.sh: HEAD does not build, see $logs/head.build.log" >&2
  exit 1
fi
area_count=0
rest_args=()
if [ -n "$tests_regex" ]; then
  area_count=$(count_tests -R "$tests_regex")
  [ "$area_count" -gt 0 ] || die_usage "no test matches --tests '$tests_regex'"
  rest_args=(-E "$tests_regex")
fi
rest_count=$(count_tests "${rest_args[@]}")
if [ "$(cat "$passed_head" 2>/dev/null)" != "$sha" ]; then
  echo "testing HEAD without faults"
  if ! phase "HEAD: tests" "$logs/head.test.log" ctest --preset debug -j "$jobs" --output-on-failure; then
    echo "faults.sh: HEAD fails $(first_failed "$logs/head.test.log"), see $logs/head.test.log" >&2
    exit 1
  fi
  echo "$sha" >"$passed_head"
fi
echo "HEAD passes; $area_count tests of the area, $rest_count others"

caught=0 passed=0 not_built=0 not_applied=0
passed_list=()
for i in "${!diffs[@]}"; do
  shown=${diffs[i]}
  log=$logs/$(printf '%03d' $((i + 1)))-$(basename "$shown" .diff)
  if ! (cd "$clone" && git apply "${diff_files[i]}") >"$log.apply.log" 2>&1; then
    printf '%-9s %s\n' "no apply" "$shown"
    not_applied=$((not_applied + 1))
    restore
    continue
  fi
  if ! phase "$shown: build" "$log.build.log" cmake --build --preset debug -j "$jobs"; then
    printf '%-9s %s\n' "not built" "$shown"
    not_built=$((not_built + 1))
    restore
    continue
  fi
  failed=""
  if [ -n "$tests_regex" ] &&
    ! phase "$shown: area tests" "$log.area.log" ctest --preset debug -j "$jobs" --output-on-failure -R "$tests_regex"; then
    failed=$(first_failed "$log.area.log")
    failed=${failed:-ctest failed, see $log.area.log}
  elif [ "$rest_count" -gt 0 ] &&
    ! phase "$shown: tests" "$log.rest.log" ctest --preset debug -j "$jobs" --output-on-failure "${rest_args[@]}"; then
    failed=$(first_failed "$log.rest.log")
    failed=${failed:-ctest failed, see $log.rest.log}
  fi
  if [ -n "$failed" ]; then
    printf '%-9s %s  (%s)\n' "caught" "$shown" "$failed"
    caught=$((caught + 1))
  else
    printf '%-9s %s\n' "passed" "$shown"
    passed=$((passed + 1))
    passed_list+=("$shown")
  fi
  restore
done
trap - INT TERM

echo "${#diffs[@]} faults: $caught caught, $passed passed, $not_built not built, $not_applied not applied"
if [ ${#passed_list[@]} -gt 0 ]; then
  echo "passed every test:"
  printf '  %s\n' "${passed_list[@]}"
fi
[ "$caught" -eq "${#diffs[@]}" ]
