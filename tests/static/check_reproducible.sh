#!/bin/bash
# Two builds of the same commit with the same inputs give byte-identical deliverables: the
# tree under test against a build of the deliverables at another path (no link timestamps, no
# build paths in the binaries).
# Usage: check_reproducible.sh <build-root> <folder of the build elsewhere (build_elsewhere.sh),
#        made here when it holds none>
set -euo pipefail
root=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
elsewhere=${2:?usage: check_reproducible.sh <build-root> <folder of the build elsewhere>}
bash "$src/tests/static/build_elsewhere.sh" "$elsewhere" --if-missing
other=$(cd "$elsewhere/build/dist" && pwd)
fail=0
for f in win32/updater/tapverk.exe win64/updater/tapverk.exe win32/infotool/SquirrowInfo.exe \
         win64/infotool/SquirrowInfo.exe win32/checktool/TapCheck.exe win64/checktool/TapCheck.exe; do
  if cmp -s "$root/$f" "$other/$f"; then
    echo "OK   $f identical ($(stat -c %s "$root/$f") bytes)"
  else
    echo "FAIL $f differs between $root and a build at another path"
    cmp "$root/$f" "$other/$f" | head -3 || true
    fail=1
  fi
  for p in "$root" "$other" "$src"; do
    if grep -q -a -F "$p" "$other/$f"; then
      echo "FAIL $f contains the path $p"
      fail=1
    fi
  done
done
exit $fail
