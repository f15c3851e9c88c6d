#!/bin/bash
# Confirms a signed release from source, on a machine without the signing key: builds the same
# commit unsigned, with the same release settings, and compares.
#   scripts/confirm-release.sh <dist-dir> [--out DIR] [cmake args...]
#   <dist-dir>   the release to confirm (tapverk.exe, TapCheck.exe, x86/, x64/, SHA256SUMS)
#   --out DIR    the unsigned build trees (default build/confirm); an existing tree is reused,
#                its shipped programs linked again
#   cmake args   the release settings, as given to scripts/dist.sh (the signing settings in
#                them are overridden: this build signs nothing)
# Each shipped program, its signature removed (osslsigncode remove-signature), must equal the
# unsigned build byte for byte. tapverk.exe and TapCheck.exe carry the signed SquirrowInfo.exe
# builds as resources (FILE 303 and 304), so they cannot equal an unsigned build: the copies
# inside them must be the shipped, signed files (confirmed above), and each of them, its own
# signature removed, must equal its unsigned build linked again with those signed copies carried
# over in place of the unsigned ones.
# Both reflash tools and both firmware ID tools must carry a valid signature
# (scripts/check-tool-signatures.sh).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
dist=$(cd "${1:?usage: $0 <dist-dir> [--out DIR] [cmake args...]}" && pwd)
shift
out=$src/build/confirm
if [ "${1:-}" = --out ]; then
  mkdir -p "$2"
  out=$(cd "$2" && pwd)
  shift 2
fi
# Which shipped file each embedded copy is.
embedded=("303 x86/SquirrowInfo.exe" "304 x64/SquirrowInfo.exe")
# A program that carries them (the release's own file tells).
carries_tools() { python3 "$src/tests/static/pecheck.py" resource "$1" FILE 303 -o /dev/null >/dev/null 2>&1; }
mapfile -t shipped < <(grep -v '^#' "$src/scripts/shipped.txt")
path_of() {
  local entry
  for entry in "${shipped[@]}"; do
    [ "${entry%% *}" != "$1" ] || { echo "$out/${entry#* }"; return; }
  done
  echo "error: $1 is not in scripts/shipped.txt" >&2
  exit 1
}

"$src/scripts/deps.sh"   # the build's packages, and pefile for tests/static/pecheck.py
echo "== checksums"
(cd "$dist" && sha256sum -c SHA256SUMS)
# Link the shipped programs again, so that none is left signed from an earlier run or a
# signing build in the same folder.
for entry in "${shipped[@]}"; do
  rm -f "$out/${entry#* }"
done
echo "== unsigned build in $out"
"$src/scripts/build.sh" --out "$out" --deliverables --fresh "$@" -DTAPVERK_SIGN_CERT= -DTAPVERK_SIGN_KEY= \
  -DTAPVERK_SIGN_PKCS11_MODULE= -DTAPVERK_SIGN_TIMESTAMP_URL=
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
same() {  # <label> <file from the release, signature removed> <file built here>
  if cmp -s "$2" "$3"; then
    echo "OK   $1 equals the unsigned build ($(stat -c %s "$3") bytes)"
  else
    echo "FAIL $1 differs from the unsigned build $3"
    fail=1
  fi
}
unsign() {  # <signed file> <output>
  rm -f "$2"   # osslsigncode writes no file that exists already
  if ! osslsigncode remove-signature -in "$1" -out "$2" >"$scratch/remove.log" 2>&1; then
    echo "FAIL $1: cannot remove a signature (is it signed?)"
    cat "$scratch/remove.log"
    fail=1
    : > "$2"
  fi
}
echo "== the signatures of the tools"
"$src/scripts/check-tool-signatures.sh" "$dist" || fail=1
echo "== the signed programs"
carriers=()
for entry in "${shipped[@]}"; do
  name=${entry%% *}
  if carries_tools "$dist/$name"; then
    carriers+=("$name")
    continue
  fi
  unsign "$dist/$name" "$scratch/unsigned"
  same "$name" "$scratch/unsigned" "$out/${entry#* }"
done
[ ${#carriers[@]} -gt 0 ] || { echo "FAIL no shipped program carries the firmware ID tools"; fail=1; }
echo "== the programs that carry the firmware ID tools: ${carriers[*]}"
for e in "${embedded[@]}"; do
  id=${e%% *} name=${e#* }
  for carrier in "${carriers[@]}"; do
    python3 "$src/tests/static/pecheck.py" resource "$dist/$carrier" FILE "$id" -o "$scratch/embedded.exe"
    if cmp -s "$scratch/embedded.exe" "$dist/$name"; then
      echo "OK   resource FILE $id of $carrier is the shipped $name"
    else
      echo "FAIL resource FILE $id of $carrier is not the shipped $name"
      fail=1
    fi
  done
  # Carried over: the next link of each carrier embeds the signed copy.
  cp "$dist/$name" "$(path_of "$name")"
done
for carrier in "${carriers[@]}"; do
  built=$(path_of "$carrier")
  tree=${built#"$out/"}
  cmake --build "$out/${tree%%/*}" --target "${carrier%.exe}" -j"$(nproc)" >/dev/null
  unsign "$dist/$carrier" "$scratch/unsigned"
  same "$carrier (with the signed copies carried over)" "$scratch/unsigned" "$built"
done
[ $fail -eq 0 ] && echo "The release in $dist is confirmed from source." || echo "The release in $dist is NOT confirmed."
exit $fail
