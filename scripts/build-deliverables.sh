#!/bin/bash
# Builds only the deliverables (SquirrowInfo.exe of both processors, the reflash tools, and
# tapverk.exe of both processors) into <out-root>/win32 and <out-root>/win64, without tests.
# Extra arguments go to both configure steps (e.g. -DTAPVERK_SIGN_CERT=... -DTAPVERK_SIGN_KEY=...).
# usage: scripts/build-deliverables.sh <out-root> [cmake args...]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$1; shift
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=$(nproc)
for arch in i686:win32 x86_64:win64; do
  tc=${arch%%:*}; tree=${arch##*:}
  cmake -S "$src" -B "$out/$tree" --toolchain "$src/cmake/toolchain-$tc-w64-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DTAPVERK_BUILD_TESTS=OFF "$@" >/dev/null
done
for tree in win32 win64; do
  cmake --build "$out/$tree" --target SquirrowInfo VeltReflash -j"$jobs" >/dev/null
done
for tree in win32 win64; do
  cmake --build "$out/$tree" --target tapverk -j"$jobs" >/dev/null
done
