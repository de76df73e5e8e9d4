#!/usr/bin/env bash
# Builds the release configuration and runs an example through the host stand-in.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
exec build/release/host/blockhost check build/release/plugins/probeolder.so build/release/plugins/probenewer.so
