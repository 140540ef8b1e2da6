#!/usr/bin/env bash
# Builds the Debian package into build/ (vrd_VERSION_ARCH.deb) and prints its path.
# Reuses the tree that scripts/test.sh or scripts/build.sh left in build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh"
dir=$("$here/scripts/build.sh" | tail -n 1)
cd "$dir"
rm -f ./*.deb
cpack --config CPackConfig.cmake >cpack.log 2>&1 || { cat cpack.log; exit 1; }
ls "$dir"/*.deb
