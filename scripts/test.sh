#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite.
# --sanitize builds a second tree with AddressSanitizer and UBSan and runs the suite there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh"
dir=$("$here/scripts/build.sh" "$@" | tail -n 1)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 300
