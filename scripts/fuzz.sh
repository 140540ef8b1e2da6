#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60)
# from a copy of its committed seed corpus. New findings stay in build-fuzz/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$dir" -G Ninja -DVRD_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for fuzzer in "$dir"/tests/fuzz/fuzz_*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$dir/corpus/${name#fuzz_}"
  mkdir -p "$corpus" "$dir/artifacts"
  cp -n "$here/tests/fuzz/corpus/${name#fuzz_}/"* "$corpus/" 2>/dev/null || true
  echo "== $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=30 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$name-" \
      "$corpus" 2>"$dir/$name.log"; then
    tail -n 40 "$dir/$name.log"
    status=1
  fi
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$dir/$name.log" || true
done
exit $status
