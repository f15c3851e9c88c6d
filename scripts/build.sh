#!/bin/bash
# Configures and builds the three trees. tapverk embeds SquirrowInfo and the reflash tool of
# both processors, so those are built in both Windows trees before anything else.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for p in win32 win64 host; do
  [ -f build/$p/CMakeCache.txt ] || cmake --preset $p >/dev/null
done
for p in win32 win64; do
  for t in SquirrowInfo VeltReflash; do
    if cmake --build build/$p --target help 2>/dev/null | grep -x "\.\.\. $t" >/dev/null; then
      cmake --build build/$p --target $t -j"$jobs"
    fi
  done
done
for p in win32 win64 host; do
  cmake --build build/$p -j"$jobs"
done
