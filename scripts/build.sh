#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with --sanitize) by the
# presets of CMakePresets.json (`default`, `sanitize`); prints the build
# folder as the last line.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
preset=default
dir="$here/build"
if [ "${1:-}" = "--sanitize" ]; then
  preset=sanitize
  dir="$here/build-sanitize"
fi
(cd "$here" && cmake --preset "$preset" >/dev/null)
(cd "$here" && cmake --build --preset "$preset" -j"$(nproc)")
echo "$dir"
