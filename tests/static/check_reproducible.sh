#!/bin/bash
# Two builds of the same commit with the same inputs give byte-identical deliverables: the
# tree under test against a fresh build of the deliverables at another path (no link
# timestamps, no build paths in the binaries).
set -euo pipefail
root=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "$root/repro.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$src/scripts/build.sh" --out "$scratch/elsewhere" --deliverables
fail=0
for f in win32/updater/tapverk.exe win64/updater/tapverk.exe win32/infotool/SquirrowInfo.exe \
         win64/infotool/SquirrowInfo.exe win32/checktool/TapCheck.exe win64/checktool/TapCheck.exe; do
  if cmp -s "$root/$f" "$scratch/elsewhere/$f"; then
    echo "OK   $f identical ($(stat -c %s "$root/$f") bytes)"
  else
    echo "FAIL $f differs between $root and a build at another path"
    cmp "$root/$f" "$scratch/elsewhere/$f" | head -3 || true
    fail=1
  fi
  for p in "$root" "$scratch" "$src"; do
    if grep -q -a -F "$p" "$scratch/elsewhere/$f"; then
      echo "FAIL $f contains the path $p"
      fail=1
    fi
  done
done
exit $fail
