#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with --sanitize).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir="$here/build"
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  dir="$here/build-sanitize"
  extra=(-DVRD_SANITIZE=ON -DVRD_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
cmake -S "$here" -B "$dir" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
echo "$dir"
