#!/bin/bash
# Both reflash tools (FILE 300 and 301 of tapverk.exe, the vendor's) and both firmware ID tools
# (x86/ and x64/SquirrowInfo.exe) of a release must carry a valid Authenticode signature:
# Windows 11's Smart App Control blocks unsigned code, and the updater would stop at the tool it
# starts. Names each file that does not. The roots are the system's
# (/etc/ssl/certs/ca-certificates.crt), or TAPVERK_VERIFY_CAFILE and TAPVERK_VERIFY_TSA_CAFILE
# for a private CA.
#   scripts/check-tool-signatures.sh <dist-dir>
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
dist=${1:?usage: $0 <dist-dir>}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
signature_valid() {   # <label> <file>
  local args=(verify -in "$2")
  [ -z "${TAPVERK_VERIFY_CAFILE:-}" ] || args+=(-CAfile "$TAPVERK_VERIFY_CAFILE")
  [ -z "${TAPVERK_VERIFY_TSA_CAFILE:-}" ] || args+=(-TSA-CAfile "$TAPVERK_VERIFY_TSA_CAFILE")
  if [ -s "$2" ] && osslsigncode "${args[@]}" >"$scratch/verify.log" 2>&1 &&
     grep -q '^Signature verification: ok' "$scratch/verify.log"; then
    echo "OK   $1 carries a valid signature"
  else
    echo "FAIL $1 carries no valid signature: $(grep -i -m2 -E 'fail|error|no signature' "$scratch/verify.log" 2>/dev/null | tr '\n' ' ')"
    fail=1
  fi
}
signature_valid "the 32-bit firmware ID tool x86/SquirrowInfo.exe" "$dist/x86/SquirrowInfo.exe"
signature_valid "the 64-bit firmware ID tool x64/SquirrowInfo.exe" "$dist/x64/SquirrowInfo.exe"
for e in "300 32-bit" "301 64-bit"; do
  : > "$scratch/reflash.exe"
  python3 "$src/tests/static/pecheck.py" resource "$dist/tapverk.exe" FILE "${e%% *}" -o "$scratch/reflash.exe" 2>/dev/null
  signature_valid "the ${e#* } reflash tool (FILE ${e%% *} of tapverk.exe)" "$scratch/reflash.exe"
done
exit $fail
