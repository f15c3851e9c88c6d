#!/bin/bash
# Configures (from the presets in CMakePresets.json) and builds the trees, in the one order the
# build needs: tapverk embeds SquirrowInfo and the reflash tool of both processors, so those are
# built in both Windows trees before anything else; then each tree in full.
#
#   scripts/build.sh [--out DIR] [--deliverables] [cmake args...]
#
#   (no options)     the three trees in build/: win32, win64 and host, tests and benchmarks
#   --out DIR        the trees in DIR/win32, DIR/win64 and DIR/host instead
#   --deliverables   only what ships (SquirrowInfo, the reflash tools, tapverk, TapCheck) of
#                    both processors, without tests: the Windows trees only
#   cmake args       go to every configure step (release settings, payload, signing, build
#                    type); a tree is configured again whenever they are given, else only once
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

out=$src/build
trees="win32 win64 host"
carried=(SquirrowInfo VeltReflash)   # built first in both Windows trees: tapverk carries them
last_targets=(all)
quiet=no
configure_args=()
while [ $# -gt 0 ]; do
  case $1 in
    --out) mkdir -p "$2"; out=$(cd "$2" && pwd); shift 2 ;;
    --deliverables)
      trees="win32 win64"
      last_targets=(tapverk TapCheck)
      configure_args+=(-DTAPVERK_BUILD_TESTS=OFF)
      quiet=yes   # the checks that build the deliverables show only what they find
      shift ;;
    *) configure_args+=("$1"); shift ;;
  esac
done

for t in $trees; do
  if [ ! -f "$out/$t/CMakeCache.txt" ] || [ ${#configure_args[@]} -gt 0 ]; then
    (cd "$src" && cmake --preset "$t" -B "$out/$t" "${configure_args[@]}" >/dev/null)
  fi
done
# (Not "> /dev/stdout": where the output is a file, that would truncate it.)
build() {   # tree targets...
  local tree=$1; shift
  if [ $quiet = yes ]; then
    cmake --build "$out/$tree" --target "$@" -j"$jobs" >/dev/null
  else
    cmake --build "$out/$tree" --target "$@" -j"$jobs"
  fi
}
for t in win32 win64; do
  build "$t" "${carried[@]}"
done
for t in $trees; do
  build "$t" "${last_targets[@]}"
done
