#!/bin/bash
# Each malformed release setting stops configure with an error that names it. Only the settings
# scripts run, in a small CMake project of their own (no compiler, no build), once per row.
# Usage: check_settings.sh <build-root> (a scratch folder is made there)
set -uo pipefail
root=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "$root/settings.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/project"
cat > "$scratch/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(settings_check NONE)
include("$src/cmake/version.cmake")
include("$src/cmake/settings.cmake")
include("$src/cmake/release.cmake")
tapverk_check_signing_settings()
CMAKE
# Inputs for the signing rows: a certificate, a plain and an encrypted key, a stand-in module.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=settings check" -keyout "$scratch/plain.pem" \
  -out "$scratch/cert.pem" 2>/dev/null
TAPVERK_TEST_PASS=settings-check openssl pkey -in "$scratch/plain.pem" -aes256 -passout env:TAPVERK_TEST_PASS \
  -out "$scratch/encrypted.pem"
touch "$scratch/module.so"
cert=$scratch/cert.pem
uri='pkcs11:token=relsign;object=codesign;type=private'

# <expected error text (fixed string), or "ok">|<environment PIN>|<cmake -D arguments, space-separated>
rows=(
  "ok||"
  "TAPVERK_OLD_BUILD must be a Squirrow ID||-DTAPVERK_OLD_BUILD=02362722"
  "TAPVERK_NEW_BUILD must be a Squirrow ID||-DTAPVERK_NEW_BUILD=02362722"
  "TAPVERK_OLD_BUILD must be a Squirrow ID||-DTAPVERK_OLD_BUILD=74999"
  "TAPVERK_NEW_BUILD must be a Squirrow ID||-DTAPVERK_NEW_BUILD=16777216"
  "TAPVERK_NEW_BUILD must be a Squirrow ID||-DTAPVERK_NEW_BUILD=0x240D62"
  "TAPVERK_OLD_BUILD must be a Squirrow ID||-DTAPVERK_OLD_BUILD=-1734509"
  "TAPVERK_OLD_BUILD and TAPVERK_NEW_BUILD are the same build||-DTAPVERK_OLD_BUILD=2362722"
  "ok||-DTAPVERK_OLD_BUILD=75000 -DTAPVERK_NEW_BUILD=16777215"
  "TAPVERK_IMAGE_NAME must be a plain file name||-DTAPVERK_IMAGE_NAME=../PR2362722.img"
  "TAPVERK_IMAGE_NAME must be a plain file name||-DTAPVERK_IMAGE_NAME=C:PR2362722.img"
  "TAPVERK_IMAGE_NAME must be a plain file name||-DTAPVERK_IMAGE_NAME=PR2362722.img."
  "TAPVERK_IMAGE_NAME must be a plain file name||-DTAPVERK_IMAGE_NAME=.img"
  "TAPVERK_IMAGE_NAME must be a plain file name||-DTAPVERK_IMAGE_NAME=nul.img"
  "TAPVERK_IMAGE_NAME must be a plain file name||-DTAPVERK_IMAGE_NAME=PR2362722&calc.img"
  "TAPVERK_DRIVER_GUID must be a GUID||-DTAPVERK_DRIVER_GUID=6B0E4A31-2D7C-4F59-9C3E-81A4D2F07B15"
  "TAPVERK_VELT_CLSID must be a GUID||-DTAPVERK_VELT_CLSID={D3A9F1C27B4E-4E8A-9F21-5C6B-0A7E3D14}"
  "TAPVERK_VELT_IID_API must be a GUID||-DTAPVERK_VELT_IID_API={8E2C4B7A-1F3D-4A6E-B5C9-0D7E2F1A9B3G}"
  "TAPVERK_VELT_IID_DEVICE must be a GUID||-DTAPVERK_VELT_IID_DEVICE={4F7B2E91-C6A3-4D58-8E0B-7A1C9D3F5E6}"
  "TAPVERK_AUTH_KEY must be 32 hex digits||-DTAPVERK_AUTH_KEY=3F8A1C7E54B2096DE1A47C3B98F0652"
  "TAPVERK_AUTH_KEY must be 32 hex digits||-DTAPVERK_AUTH_KEY=3F8A1C7E54B2096DE1A47C3B98F0652Z"
  "TAPVERK_CONFIRM_WORD1 must be a 32-bit hex number||-DTAPVERK_CONFIRM_WORD1=5A17C3E9"
  "TAPVERK_CONFIRM_WORD2 must be a 32-bit hex number||-DTAPVERK_CONFIRM_WORD2=0x1B40D6F28"
  "TAPVERK_SIGN_KEY is empty|pin|-DTAPVERK_SIGN_CERT=$cert"
  "TAPVERK_SIGN_CERT: no such file|pin|-DTAPVERK_SIGN_CERT=$scratch/none.pem -DTAPVERK_SIGN_KEY=$uri"
  "TAPVERK_SIGN_CERT: $scratch/plain.pem holds no PEM certificate|pin|-DTAPVERK_SIGN_CERT=$scratch/plain.pem -DTAPVERK_SIGN_KEY=$scratch/encrypted.pem"
  "TAPVERK_SIGN_KEY: $scratch/plain.pem is not an encrypted PEM key|pin|-DTAPVERK_SIGN_CERT=$cert -DTAPVERK_SIGN_KEY=$scratch/plain.pem"
  "ok|pin|-DTAPVERK_SIGN_CERT=$cert -DTAPVERK_SIGN_KEY=$scratch/encrypted.pem -DTAPVERK_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/"
  "TAPVERK_SIGN_PIN is empty||-DTAPVERK_SIGN_CERT=$cert -DTAPVERK_SIGN_KEY=$scratch/encrypted.pem"
  "TAPVERK_SIGN_PKCS11_MODULE must name the token's PKCS#11 module|pin|-DTAPVERK_SIGN_CERT=$cert -DTAPVERK_SIGN_KEY=$uri"
  "TAPVERK_SIGN_KEY must not carry the PIN|pin|-DTAPVERK_SIGN_CERT=$cert -DTAPVERK_SIGN_KEY=$uri;pin-value=1234 -DTAPVERK_SIGN_PKCS11_MODULE=$scratch/module.so"
  "TAPVERK_SIGN_PKCS11_MODULE is set but TAPVERK_SIGN_KEY is no pkcs11: URI|pin|-DTAPVERK_SIGN_CERT=$cert -DTAPVERK_SIGN_KEY=$scratch/encrypted.pem -DTAPVERK_SIGN_PKCS11_MODULE=$scratch/module.so"
  "TAPVERK_SIGN_KEY is set but TAPVERK_SIGN_CERT is empty|pin|-DTAPVERK_SIGN_KEY=$uri"
  "TAPVERK_SIGN_TIMESTAMP_URL: not an http(s) URL|pin|-DTAPVERK_SIGN_CERT=$cert -DTAPVERK_SIGN_KEY=$scratch/encrypted.pem -DTAPVERK_SIGN_TIMESTAMP_URL=127.0.0.1:9"
)
if [ -f "$(openssl version -e | sed -n 's/^ENGINESDIR: "\(.*\)"/\1/p')/pkcs11.so" ]; then
  rows+=("ok|pin|-DTAPVERK_SIGN_CERT=$cert -DTAPVERK_SIGN_KEY=$uri -DTAPVERK_SIGN_PKCS11_MODULE=$scratch/module.so -DTAPVERK_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/")
fi
fail=0
n=0
for row in "${rows[@]}"; do
  IFS='|' read -r expect pin args <<<"$row"
  read -r -a defs <<<"$args"
  n=$((n + 1))
  out=$(TAPVERK_SIGN_PIN=$pin cmake -S "$scratch/project" -B "$scratch/case$n" "${defs[@]}" 2>&1)
  rc=$?
  # Messages are wrapped at the terminal's width: compare them with the line breaks removed.
  flat=$(printf '%s' "$out" | tr -s '\n ' '  ')
  if [ "$expect" = ok ]; then
    if [ $rc -eq 0 ]; then echo "OK   accepted: ${args:-the defaults}"; else
      echo "FAIL rejected: $args"; printf '%s\n' "$out" | grep -A3 'CMake Error' | head -6; fail=1; fi
  elif [ $rc -ne 0 ] && grep -q -F -- "$expect" <<<"$flat"; then
    echo "OK   $expect: $args"
  else
    echo "FAIL expected '$expect' (rc $rc): $args"
    printf '%s\n' "$out" | grep -A3 'CMake Error' | head -6
    fail=1
  fi
  rm -rf "$scratch/case$n"
done
exit $fail
