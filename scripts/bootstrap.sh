#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with. Idempotent: quiet and quick
# when everything is there; runs apt-get update once before the first install.
set -euo pipefail

packages=(
  cmake ninja-build g++ g++-multilib   # compilers for x86-64 and i386
  lld                                 # the linker (quicker than the default one)
  qemu-user                           # runs the i386 tests
  libgtest-dev libgmock-dev googletest # GoogleTest (the sources are rebuilt for i386)
  libbenchmark-dev                    # benchmarks
  libcli11-dev libtomlplusplus-dev    # the host's command line and diagram files
  clang libclang-rt-14-dev            # libFuzzer and the sanitizers for the fuzz targets
  clang-format clang-tidy python3     # the house rules (scripts/lint.sh)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# apt-get's lines go to a log, shown when it fails; meanwhile a line every 20 s says what it is at.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
apt_get() {
  local pid start=$SECONDS shown=$SECONDS rc=0
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "$@" >"$log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    if [ $((SECONDS - shown)) -ge 20 ]; then
      echo "bootstrap: apt-get $1 for $((SECONDS - start)) s, at: $(tail -n 1 "$log" | cut -c1-100)"
      shown=$SECONDS
    fi
  done
  wait "$pid" || rc=$?
  if [ $rc -ne 0 ]; then
    cat "$log"
    echo "bootstrap: apt-get $1 failed (exit status $rc)"
    exit $rc
  fi
}

echo "bootstrap: installing ${missing[*]}"
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
