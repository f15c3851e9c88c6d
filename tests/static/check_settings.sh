#!/bin/bash
# Each malformed release setting stops configure with an error that names it. Only the settings
# scripts run, in a small CMake project of their own (no compiler, nothing to build), once per
# row. The rows of the vendor's reflash tools give it small programs built here, each with its
# manifest; the last one replaces the tool behind a configured tree and builds again.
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
include("$src/cmake/reflash_manifest.cmake")
tapverk_check_signing_settings()
tapverk_check_reflash_tools()
CMAKE
# Inputs for the signing rows: a certificate, a plain and an encrypted key, a stand-in module.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=settings check" -keyout "$scratch/plain.pem" \
  -out "$scratch/cert.pem" 2>/dev/null
TAPVERK_TEST_PASS=settings-check openssl pkey -in "$scratch/plain.pem" -aes256 -passout env:TAPVERK_TEST_PASS \
  -out "$scratch/encrypted.pem"
touch "$scratch/module.so"
cert=$scratch/cert.pem
uri='pkcs11:token=relsign;object=codesign;type=private'
# Stand-in reflash tools: <name>_<x86|x64>.exe, with RT_MANIFEST 1 from the given trust part
# (none: no manifest at all; "-": a manifest that names no execution level).
fx=$scratch/tools
mkdir "$fx"
echo 'int mainCRTStartup(void) { return 0; }' > "$fx/main.c"
reflash_tool_fixture() {   # name arch trust-info
  local cc=i686-w64-mingw32 objs=("$fx/main.c")
  [ "$2" = x64 ] && cc=x86_64-w64-mingw32
  if [ "$3" != none ]; then
    local trust=""
    [ "$3" = - ] || trust="<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>$3</requestedPrivileges></security></trustInfo>"
    printf '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">%s<compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1"><application><supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/></application></compatibility></assembly>\n' \
      "$trust" > "$fx/$1.manifest"
    echo "1 24 \"$fx/$1.manifest\"" > "$fx/$1.rc"
    "$cc-windres" "$fx/$1.rc" -O coff -o "$fx/$1.o"
    objs+=("$fx/$1.o")
  fi
  "$cc-gcc" -nostdlib -s -o "$fx/$1_$2.exe" "${objs[@]}"
}
execution_level() { echo "<requestedExecutionLevel level=\"$1\" uiAccess=\"${2:-false}\"/>"; }
reflash_tool_fixture plain x86 none
reflash_tool_fixture nolevel x86 -
reflash_tool_fixture invoker x64 "$(execution_level asInvoker)"
reflash_tool_fixture admin x86 "$(execution_level requireAdministrator)"
reflash_tool_fixture highest x64 "$(execution_level highestAvailable)"
reflash_tool_fixture uiaccess x64 "$(execution_level asInvoker true)"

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
  "ok||-DTAPVERK_REFLASH_X86=$fx/plain_x86.exe -DTAPVERK_REFLASH_X64=$fx/invoker_x64.exe"
  "ok||-DTAPVERK_REFLASH_X86=$fx/nolevel_x86.exe"
  "TAPVERK_REFLASH_X86: $fx/admin_x86.exe would ask Windows for elevation (manifest asks for requireAdministrator||-DTAPVERK_REFLASH_X86=$fx/admin_x86.exe -DTAPVERK_REFLASH_X64=$fx/invoker_x64.exe"
  "TAPVERK_REFLASH_X64: $fx/highest_x64.exe would ask Windows for elevation (manifest asks for highestAvailable||-DTAPVERK_REFLASH_X86=$fx/plain_x86.exe -DTAPVERK_REFLASH_X64=$fx/highest_x64.exe"
  "TAPVERK_REFLASH_X64: $fx/uiaccess_x64.exe would ask Windows for elevation (manifest asks for uiAccess=true||-DTAPVERK_REFLASH_X64=$fx/uiaccess_x64.exe"
  "TAPVERK_REFLASH_X86: $cert cannot be read as a Windows program||-DTAPVERK_REFLASH_X86=$cert"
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

# A tool replaced at the same path behind a configured tree: the next build configures again and
# refuses it, as it would have refused it at the first configure. The replacement is dated two
# seconds ahead, so that it is newer than the tree on a file system that keeps whole seconds.
replaced=$scratch/replaced_x64.exe
cp "$fx/invoker_x64.exe" "$replaced"
expect="TAPVERK_REFLASH_X64: $replaced would ask Windows for elevation (manifest asks for highestAvailable"
if ! out=$(cmake -S "$scratch/project" -B "$scratch/replaced" -DTAPVERK_REFLASH_X64="$replaced" 2>&1) ||
   ! out=$(cmake --build "$scratch/replaced" 2>&1); then
  echo "FAIL the tree with an asInvoker tool did not configure and build"; printf '%s\n' "$out" | tail -6; fail=1
else
  cp "$fx/highest_x64.exe" "$replaced"
  touch -d "@$(($(date +%s) + 2))" "$replaced"
  out=$(cmake --build "$scratch/replaced" 2>&1)
  rc=$?
  if [ $rc -ne 0 ] && grep -q -F -- "$expect" <<<"$(printf '%s' "$out" | tr -s '\n ' '  ')"; then
    echo "OK   the build after the tool was replaced: $expect"
  else
    echo "FAIL the build after the tool was replaced by one that asks for elevation (rc $rc), expected '$expect'"
    printf '%s\n' "$out" | tail -6
    fail=1
  fi
fi
exit $fail
