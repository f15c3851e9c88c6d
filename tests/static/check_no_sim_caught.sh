#!/bin/bash
# The shipped tapverk.exe carries no symbols, so check_no_sim.sh sees only its code and data.
# That must still be enough to catch a simulator linked into it. For each processor this links
# tapverk.exe again, in a scratch folder, with the build's own link command twice: as it is, and
# with the simulated notebook's libraries put ahead of the Windows side of the seam (a mistake
# the linker accepts without a word: the first library that defines a function wins). Both are
# stripped as the build strips the shipped file. The scan must pass the first and fail the
# second.
# Usage: check_no_sim_caught.sh <build-root holding win32/ and win64/>
set -uo pipefail
root=$(cd "${1:?usage: $0 <build-root>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "$root/nosim.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
rc=0

# relink <tree> <out-root> <extra libraries put before the seam's Windows side>: the build's
# link command (its last line; the object archive before it is the build's own), with the
# libraries of its response file written out.
relink() {
  local tree=$1 out=$2/$1/updater/tapverk.exe extra=$3 dir=$root/$1/updater
  local -a words linked=()
  read -r -a words < <(tail -1 "$dir/CMakeFiles/tapverk.dir/link.txt")
  local i w
  for ((i = 0; i < ${#words[@]}; i++)); do
    w=${words[i]}
    case $w in
      -o) linked+=(-o "$out"); i=$((i + 1)) ;;
      -Wl,--out-implib,*) ;;
      @*) for w in $(cat "$dir/${w#@}"); do
            case $w in
              */liboutside_win32.a) linked+=($extra "$w") ;;
              *) linked+=("$w") ;;
            esac
          done ;;
      *) linked+=("$w") ;;
    esac
  done
  mkdir -p "${out%/*}"
  (cd "$dir" && "${linked[@]}") && SOURCE_DATE_EPOCH=0 "$triple-objcopy" --strip-all --long-section-names disable "$out"
}

for tree in win32:i686 win64:x86_64; do
  t=${tree%%:*}
  triple=${tree##*:}-w64-mingw32
  dir=$root/$t/updater/CMakeFiles
  if [ ! -f "$dir/tapverk.dir/objects.a" ] || [ ! -f "$dir/tapverk_sim.dir/linkLibs.rsp" ]; then
    echo "FAIL $t: tapverk and tapverk_sim are not built in $root/$t"
    rc=1
    continue
  fi
  # What the simulated twin links beyond the shipped program: the simulators and what they need.
  sim_libs=$(awk 'NR == FNR {for (i = 1; i <= NF; i++) have[$i] = 1; next}
                  {for (i = 1; i <= NF; i++) if (!($i in have)) printf "%s ", $i}' \
             "$dir/tapverk.dir/linkLibs.rsp" "$dir/tapverk_sim.dir/linkLibs.rsp")
  if ! echo "$sim_libs" | grep -q 'libsim_notebook\.a'; then
    echo "FAIL $t: the simulated twin's libraries are not where expected: $sim_libs"
    rc=1
    continue
  fi
  if ! relink "$t" "$scratch/right" "" || ! relink "$t" "$scratch/wrong" "$sim_libs"; then
    echo "FAIL $t: the relink failed"
    rc=1
  fi
done
[ "$rc" -eq 0 ] || exit 1
# The relink is the build's own link: as it is, it gives the built (unsigned) file byte for byte.
for t in win32 win64; do
  if ! cmp -s "$scratch/right/$t/updater/tapverk.exe" "$root/$t/updater/tapverk.exe"; then
    echo "FAIL $t: the relink as the build links differs from the built tapverk.exe"
    rc=1
  fi
done

echo "== the scan over tapverk.exe linked as the build links it, stripped"
if bash "$here/check_no_sim.sh" "$scratch/right"; then
  echo "ok   the right link passes"
else
  echo "FAIL the scan rejects tapverk.exe linked as the build links it"
  rc=1
fi
echo "== the scan over tapverk.exe linked with the simulated notebook ahead of the Windows side, stripped"
out=$(bash "$here/check_no_sim.sh" "$scratch/wrong")
status=$?
echo "$out"
for t in win32 win64; do
  if [ "$status" -ne 0 ] && echo "$out" | grep -q "^FAIL $scratch/wrong/$t/updater/tapverk.exe carries simulator traces"; then
    echo "ok   the scan catches the simulator in the stripped $t tapverk.exe"
  else
    echo "FAIL the scan misses the simulator linked into the stripped $t tapverk.exe"
    rc=1
  fi
done
exit $rc
