#!/bin/bash
# Leaves what we ship in dist/ (scripts/shipped.txt): the i686 tapverk.exe, both SquirrowInfo.exe
# builds, the i686 TapCheck.exe (the check tool for support engineers, beside the updater, for
# 32-bit and 64-bit Windows alike), and SHA256SUMS; their symbol files in dist-symbols/.
#   scripts/dist.sh [--out DIR] [cmake args...]
#   --out DIR    build in DIR/build/dist and leave DIR/dist and DIR/dist-symbols (default: the
#                source folder)
#   cmake args   go to the configure steps (release settings, payload, signing), e.g.
#                -C ~/release-inputs/release.cmake
# A signing build takes the token PIN from the environment variable TAPVERK_SIGN_PIN. Any
# failure, of the build, of signing or of time-stamping, leaves no dist/ at all.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
out=$src
if [ "${1:-}" = --out ]; then
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  shift 2
fi
scripts/deps.sh
rm -rf "$out/dist" "$out/dist-symbols"
trees=$out/build/dist
# The shipped programs are linked (and so signed) again each time: a file left by an earlier
# build with other signing settings is never taken as done.
while read -r _ path; do
  rm -f "$trees/$path"
done < <(grep -v '^#' scripts/shipped.txt)
# Configured afresh each time, so that the cache holds exactly the settings of this run (a -C
# script does not replace values an earlier configure left).
scripts/build.sh --out "$trees" --deliverables --fresh "$@"
signed=$(sed -n 's/^TAPVERK_SIGN_CERT:[A-Z]*=//p' "$trees/win32/CMakeCache.txt")
names=()
# What ships is listed in shipped.txt; the symbol files take the same names in dist-symbols/.
while read -r name path; do
  built=$trees/$path
  mkdir -p "$(dirname "$out/dist/$name")" "$(dirname "$out/dist-symbols/$name")"
  # A signing build ships nothing unsigned (the build stops on a signing failure already).
  if [ -n "$signed" ] && ! osslsigncode extract-signature -in "$built" -out "$out/dist/.sig" >/dev/null 2>&1; then
    echo "error: $built carries no signature in a signing build; nothing shipped" >&2
    rm -rf "$out/dist" "$out/dist-symbols"
    exit 1
  fi
  rm -f "$out/dist/.sig"
  cp "$built" "$out/dist/$name"
  # The symbol files stay with the release engineer (to resolve a crash address), never in dist/.
  cp "$built.debug" "$out/dist-symbols/$name.debug"
  names+=("$name")
done < <(grep -v '^#' scripts/shipped.txt)
(cd "$out/dist" && sha256sum "${names[@]}" > SHA256SUMS)
cat "$out/dist/SHA256SUMS"
