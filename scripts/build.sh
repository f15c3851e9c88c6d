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
#   --i686-tests     what the i686 tests need: the i686 tree in full and, from the x86_64 tree,
#                    what tapverk carries and what the i686 tests take from it (the substitute
#                    VeltCom.dll of a WOW64 prefix, the slow vendor library of the check tests);
#                    scripts/test.sh starts the emulated guest on it while the rest builds
#   cmake args       go to every configure step (release settings, payload, signing, build
#                    type); a tree is configured again whenever they are given, else only once
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

out=$src/build
trees="win32 win64 host"
carried=(SquirrowInfo VeltReflash)   # built first in both Windows trees: tapverk carries them
x64_for_i686=()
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
    --i686-tests) trees="win32"; x64_for_i686=(VeltCom SlowApi); shift ;;
    *) configure_args+=("$1"); shift ;;
  esac
done

for t in $trees ${x64_for_i686:+win64}; do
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
build win32 "${carried[@]}"
build win64 "${carried[@]}" "${x64_for_i686[@]}"
for t in $trees; do
  build "$t" "${last_targets[@]}"
done
