#!/bin/bash
# The optional signing step: with a throwaway certificate given at configure time, both
# SquirrowInfo.exe builds, both TapCheck.exe builds and tapverk.exe come out with valid
# Authenticode signatures, and the SquirrowInfo.exe that tapverk carries is the signed one (it
# was signed before embedding).
set -euo pipefail
root=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "$root/sign.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Quillmore throwaway test signer" \
        -keyout "$scratch/key.pem" -out "$scratch/cert.pem" 2>/dev/null
"$src/scripts/build.sh" --out "$scratch/b" --deliverables -DTAPVERK_SIGN_CERT="$scratch/cert.pem" \
        -DTAPVERK_SIGN_KEY="$scratch/key.pem"
pe="python3 $src/tests/static/pecheck.py"
$pe resource "$scratch/b/win32/updater/tapverk.exe" FILE 303 -o "$scratch/embedded_x86.exe"
$pe resource "$scratch/b/win32/updater/tapverk.exe" FILE 304 -o "$scratch/embedded_x64.exe"
fail=0
for f in b/win32/updater/tapverk.exe b/win64/updater/tapverk.exe b/win32/infotool/SquirrowInfo.exe \
         b/win64/infotool/SquirrowInfo.exe embedded_x86.exe embedded_x64.exe \
         b/win32/checktool/TapCheck.exe b/win64/checktool/TapCheck.exe; do
  if osslsigncode verify -CAfile "$scratch/cert.pem" -in "$scratch/$f" >"$scratch/verify.log" 2>&1 \
     && grep -q "Signature verification: ok" "$scratch/verify.log"; then
    echo "OK   $f signed by the throwaway certificate"
  else
    echo "FAIL $f: no valid signature"
    tail -5 "$scratch/verify.log"
    fail=1
  fi
done
# An unsigned build must not pass the same verification (the check above can fail).
if osslsigncode verify -CAfile "$scratch/cert.pem" -in "$root/win32/infotool/SquirrowInfo.exe" >/dev/null 2>&1; then
  echo "FAIL the unsigned build verifies as signed"
  fail=1
fi
exit $fail
