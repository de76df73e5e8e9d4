#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with. Idempotent: quiet and quick
# when everything is there; runs apt-get update once before the first install.
set -euo pipefail

packages=(
  cmake ninja-build g++ g++-multilib   # compilers for x86-64 and i386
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
echo "bootstrap: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
