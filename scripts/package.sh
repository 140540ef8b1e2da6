#!/usr/bin/env bash
# Builds the Debian package into build/ (vrd_VERSION_ARCH.deb) and prints its path.
# Reuses the tree that scripts/test.sh or scripts/build.sh left in build/;
# configures one only when there is none.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir="$here/build"
"$here/scripts/deps.sh"
if [ -f "$dir/CMakeCache.txt" ]; then
  cmake --build "$dir" -j"$(nproc)" >&2
else
  "$here/scripts/build.sh" >&2
fi
cd "$dir"
rm -f ./*.deb
cpack --config CPackConfig.cmake >cpack.log 2>&1 || { cat cpack.log; exit 1; }
ls "$dir"/*.deb
