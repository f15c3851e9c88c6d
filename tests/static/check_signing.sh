#!/bin/bash
# The release route with a key on a token: a SoftHSM2 token in the build tree (its own
# configuration), a throwaway root certifying a code-signing key generated on the token, and a
# local RFC 3161 time-stamp authority. scripts/dist.sh builds the release with the PIN in the
# environment only; then every shipped program carries a valid signature and a valid time
# stamp, the SquirrowInfo.exe copies inside tapverk.exe and TapCheck.exe are the signed ones,
# the release is confirmed from source, a failed signing ships nothing, and the PIN is nowhere
# on disk, in the log or on a command line seen while building.
# The release is made from the deliverables built at another path (build_elsewhere.sh), which
# static.reproducible has compared with the trees under test first: only linking and signing
# are left for dist.sh, and the checks below compare the two builds once more.
# Usage: check_signing.sh <build-root holding win32/ and win64/ (the unsigned trees under test)>
#        <folder of the build elsewhere, made here when it holds none>
set -uo pipefail
root=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
here=$src/tests/static
elsewhere=${2:?usage: check_signing.sh <build-root> <folder of the build elsewhere>}
bash "$here/build_elsewhere.sh" "$elsewhere" --if-missing >/dev/null
elsewhere=$(cd "$elsewhere" && pwd)
scratch=$(mktemp -d "$root/sign.XXXXXX")
tsa_pid=
watch_pid=
undo_signing() {
  [ -z "$watch_pid" ] || kill "$watch_pid" 2>/dev/null
  [ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap undo_signing EXIT
fail=0
bad() { echo "FAIL $*"; fail=1; }

export TAPVERK_SIGN_PIN=tv$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
bash "$here/signing_fixture.sh" "$scratch/token" || { echo "FAIL cannot make the test token"; exit 1; }
source "$scratch/token/env.sh"
ca=$scratch/token/root.pem
tsa_ca=$scratch/token/tsa-root.pem
python3 "$here/tsa_server.py" "$scratch/token" "$scratch/tsa.port" 2400 &
tsa_pid=$!
for _ in $(seq 300); do [ -s "$scratch/tsa.port" ] && break; sleep 0.1; done
[ -s "$scratch/tsa.port" ] || { echo "FAIL the time-stamp authority did not start"; exit 1; }
tsa_url=http://127.0.0.1:$(cat "$scratch/tsa.port")/

# The vendor's reflash tools, as they come signed by the vendor: our substitutes of the build
# elsewhere, signed here with the test key. scripts/confirm-release.sh wants them signed.
for arch in x86 x64; do
  tree=win32; [ $arch = x64 ] && tree=win64
  cp "$elsewhere/build/dist/$tree/sim/reflash/VeltReflash_$arch.exe" "$scratch/vendor_$arch.exe"
  bash "$src/cmake/sign.sh" "$scratch/vendor_$arch.exe" vendor "$TAPVERK_TEST_CHAIN" "$TAPVERK_TEST_KEY" \
    "$TAPVERK_TEST_MODULE" "$tsa_url" >"$scratch/vendor.log" 2>&1 || { cat "$scratch/vendor.log"; echo "FAIL cannot sign the stand-in vendor tools"; exit 1; }
done
# The release settings as a release engineer writes them (no PIN among them).
cat > "$scratch/release.cmake" <<CMAKE
set(TAPVERK_REFLASH_X86 "$scratch/vendor_x86.exe" CACHE FILEPATH "")
set(TAPVERK_REFLASH_X64 "$scratch/vendor_x64.exe" CACHE FILEPATH "")
set(TAPVERK_SIGN_CERT "$TAPVERK_TEST_CHAIN" CACHE FILEPATH "")
set(TAPVERK_SIGN_PKCS11_MODULE "$TAPVERK_TEST_MODULE" CACHE FILEPATH "")
set(TAPVERK_SIGN_KEY "$TAPVERK_TEST_KEY" CACHE STRING "")
set(TAPVERK_SIGN_TIMESTAMP_URL "$tsa_url" CACHE STRING "")
CMAKE

# Samples every command line while the release builds (what ps shows). The PIN reaches grep
# through a pipe, never as an argument.
pin_on_cmdline() { grep -q -a -F -f <(printenv TAPVERK_SIGN_PIN) /proc/[0-9]*/cmdline 2>/dev/null; }
python3 -c 'import time; time.sleep(2)' "$TAPVERK_SIGN_PIN" &   # the watch sees a PIN on a command line
probe=$!
sleep 0.5
pin_on_cmdline || bad "the command-line watch misses a PIN in an argument"
wait $probe
( while sleep 0.2; do pin_on_cmdline && echo seen >"$scratch/pin-on-cmdline"; done ) &
watch_pid=$!
echo "== scripts/dist.sh with the token"
"$src/scripts/dist.sh" --out "$elsewhere" -C "$scratch/release.cmake" >"$scratch/dist.log" 2>&1
rc=$?
kill "$watch_pid"; wait "$watch_pid" 2>/dev/null; watch_pid=
if [ $rc -ne 0 ]; then
  bad "scripts/dist.sh failed ($rc)"
  tail -20 "$scratch/dist.log"
  exit 1
fi
[ ! -e "$scratch/pin-on-cmdline" ] || bad "the PIN was seen on a command line during the build"
grep -E 'Signed .*time-stamped' "$scratch/dist.log" | sed 's/^/   /'

# <file>: a valid signature by $signer chaining to $ca and a valid time stamp chaining to the
# time-stamp authority's root.
signer="Quillmore throwaway code signer"
verify() {
  local log=$scratch/verify.log
  if ! osslsigncode verify -CAfile "$ca" -TSA-CAfile "$tsa_ca" -in "$1" >"$log" 2>&1; then
    echo "no valid signature: $(grep -i -m2 -E 'fail|error|no signature' "$log" | tr '\n' ' ')"
    return 1
  fi
  grep -q '^Signature verification: ok' "$log" || { echo "signature not verified"; return 1; }
  grep -q '^Timestamp Server Signature verification: ok' "$log" || { echo "no valid time stamp"; return 1; }
  grep -q "Subject: /CN=$signer\$" "$log" || { echo "not signed by $signer"; return 1; }
}

echo "== what dist/ ships"
(cd "$elsewhere/dist" && sha256sum --quiet -c SHA256SUMS) || bad "dist/SHA256SUMS does not match dist/"
shipped=0
while read -r name _; do
  shipped=$((shipped + 1))
  if why=$(verify "$elsewhere/dist/$name"); then
    echo "OK   dist/$name: signed on the token and time-stamped"
  else
    bad "dist/$name: $why"
  fi
  grep -q -F " $name" "$elsewhere/dist/SHA256SUMS" || bad "dist/SHA256SUMS does not cover $name"
done < <(grep -v '^#' "$src/scripts/shipped.txt")
[ "$shipped" -ge 3 ] && [ -f "$elsewhere/dist/x86/SquirrowInfo.exe" ] && [ -f "$elsewhere/dist/x64/SquirrowInfo.exe" ] ||
  bad "dist/ lacks tapverk.exe or a SquirrowInfo.exe"
replies=$(cat "$scratch/token/tsa.count" 2>/dev/null || echo 0)
[ "$replies" -ge "$shipped" ] || bad "the time-stamp authority answered $replies requests for $shipped programs"
# The programs that carry both SquirrowInfo.exe builds.
carriers="tapverk.exe TapCheck.exe"
for carrier in $carriers; do
  for e in "303 x86" "304 x64"; do
    set -- $e
    python3 "$here/pecheck.py" resource "$elsewhere/dist/$carrier" FILE "$1" -o "$scratch/embedded.exe"
    if cmp -s "$scratch/embedded.exe" "$elsewhere/dist/$2/SquirrowInfo.exe" && why=$(verify "$scratch/embedded.exe"); then
      echo "OK   resource FILE $1 of $carrier is the signed $2/SquirrowInfo.exe"
    else
      bad "resource FILE $1 of $carrier is not the signed $2/SquirrowInfo.exe ${why:-}"
    fi
  done
done

echo "== the checks can fail"
unsigned=$root/win32/infotool/SquirrowInfo.exe
if why=$(verify "$unsigned"); then bad "an unsigned build passes verification"; else
  echo "OK   an unsigned SquirrowInfo.exe is refused: $why"; fi
cp "$unsigned" "$scratch/no-ts.exe"
cp "$unsigned" "$scratch/wrong-pin.exe"
cp "$unsigned" "$scratch/no-tsa.exe"
sign() { bash "$src/cmake/sign.sh" "$1" test "$TAPVERK_TEST_CHAIN" "$TAPVERK_TEST_KEY" "$TAPVERK_TEST_MODULE" "${@:2}"; }
if ! sign "$scratch/no-ts.exe" >"$scratch/neg.log" 2>&1; then bad "signing without a time stamp failed"; cat "$scratch/neg.log"
elif why=$(verify "$scratch/no-ts.exe"); then bad "a signature without a time stamp passes verification"; else
  echo "OK   a signature without a time stamp is refused: $why"; fi
if TAPVERK_SIGN_PIN=${TAPVERK_SIGN_PIN}x sign "$scratch/wrong-pin.exe" "$tsa_url" >"$scratch/neg.log" 2>&1 \
   || [ -e "$scratch/wrong-pin.exe" ]; then
  bad "a wrong PIN did not stop signing, or left the unsigned file"
else
  echo "OK   a wrong PIN stops signing: $(grep -m1 '^error' "$scratch/neg.log")"
fi
if sign "$scratch/no-tsa.exe" http://127.0.0.1:9/ >"$scratch/neg.log" 2>&1 || [ -e "$scratch/no-tsa.exe" ]; then
  bad "an unreachable time-stamp authority did not stop signing, or left the unsigned file"
else
  echo "OK   an unreachable time-stamp authority stops signing: $(grep -m1 '^error' "$scratch/neg.log")"
fi
# The route for throwaway test certificates: an encrypted key file, its passphrase the PIN.
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Quillmore throwaway file-key signer" \
  -keyout "$scratch/file-key.pem" -out "$scratch/file-cert.pem" -passout env:TAPVERK_SIGN_PIN 2>/dev/null
cp "$unsigned" "$scratch/file-key.exe"
if ! bash "$src/cmake/sign.sh" "$scratch/file-key.exe" test "$scratch/file-cert.pem" "$scratch/file-key.pem" "" \
     "$tsa_url" >"$scratch/neg.log" 2>&1; then
  bad "signing with an encrypted key file failed"; cat "$scratch/neg.log"
elif ! why=$(ca=$scratch/file-cert.pem signer="Quillmore throwaway file-key signer" verify "$scratch/file-key.exe"); then
  bad "a file signed with an encrypted key file does not verify: $why"
else
  echo "OK   an encrypted key file signs and time-stamps with the PIN as its passphrase"
fi

# The gate on the tools' signatures names what is unsigned: tapverk.exe of the trees under test
# carries our unsigned substitute reflash tools, and one firmware ID tool is the unsigned build.
mkdir "$scratch/unsigned-tools" "$scratch/unsigned-tools/x86" "$scratch/unsigned-tools/x64"
cp "$root/win32/updater/tapverk.exe" "$scratch/unsigned-tools/tapverk.exe"
cp "$elsewhere/dist/x86/SquirrowInfo.exe" "$scratch/unsigned-tools/x86/"
cp "$root/win64/infotool/SquirrowInfo.exe" "$scratch/unsigned-tools/x64/"
TAPVERK_VERIFY_CAFILE=$ca TAPVERK_VERIFY_TSA_CAFILE=$tsa_ca \
  "$src/scripts/check-tool-signatures.sh" "$scratch/unsigned-tools" >"$scratch/tools.log" 2>&1
rc=$?
for want in "OK   the 32-bit firmware ID tool" "FAIL the 64-bit firmware ID tool x64/SquirrowInfo.exe" \
            "FAIL the 32-bit reflash tool (FILE 300" "FAIL the 64-bit reflash tool (FILE 301"; do
  grep -q -F "$want" "$scratch/tools.log" || bad "the tools' signature gate does not say '$want'"
done
[ $rc -ne 0 ] && echo "OK   unsigned tools are named: $(grep -c '^FAIL' "$scratch/tools.log") of 4" ||
  bad "the tools' signature gate passed unsigned tools"

echo "== confirmed from source"
# The confirmation links the shipped programs unsigned again in the trees that dist.sh built
# (the objects, compiled from this commit, are reused), and the result must also equal the
# unsigned trees under test, which were built on their own.
cp -a "$elsewhere/dist" "$scratch/release"
export TAPVERK_VERIFY_CAFILE=$ca TAPVERK_VERIFY_TSA_CAFILE=$tsa_ca
if "$src/scripts/confirm-release.sh" "$scratch/release" --out "$elsewhere/build/dist" -C "$scratch/release.cmake" \
     >"$scratch/confirm.log" 2>&1; then
  grep -E '^(OK|FAIL)' "$scratch/confirm.log"
else
  cat "$scratch/confirm.log"
  bad "scripts/confirm-release.sh did not confirm the release"
fi
while read -r name path; do
  # A carrier holds the signed copies, the trees under test the unsigned ones.
  [[ " $carriers " != *" $name "* ]] || continue
  rm -f "$scratch/unsigned.exe"
  osslsigncode remove-signature -in "$scratch/release/$name" -out "$scratch/unsigned.exe" >/dev/null 2>&1
  if cmp -s "$scratch/unsigned.exe" "$root/$path"; then
    echo "OK   dist/$name without its signature equals $path of the trees under test"
  else
    bad "dist/$name without its signature differs from $root/$path"
  fi
done < <(grep -v '^#' "$src/scripts/shipped.txt")

echo "== a failed signing ships nothing"
# The next build links the 64-bit SquirrowInfo.exe again and signs it with a wrong PIN.
rm -f "$elsewhere/build/dist/win64/infotool/SquirrowInfo.exe"
if TAPVERK_SIGN_PIN=${TAPVERK_SIGN_PIN}x "$src/scripts/dist.sh" --out "$elsewhere" -C "$scratch/release.cmake" \
     >"$scratch/dist-fail.log" 2>&1; then
  bad "scripts/dist.sh succeeded with a wrong PIN"
elif [ -e "$elsewhere/dist" ] || [ -e "$elsewhere/build/dist/win64/infotool/SquirrowInfo.exe" ]; then
  bad "a failed signing left dist/ or the unsigned SquirrowInfo.exe behind"
else
  echo "OK   a wrong PIN stops the release: $(grep -m1 'signing SquirrowInfo.exe failed' "$scratch/dist-fail.log")"
fi

echo "== the PIN is nowhere"
scan() { grep -r -l -a -F -f <(printenv TAPVERK_SIGN_PIN) "$@" 2>/dev/null; }
found=$(scan "$scratch" "$elsewhere" "$root"/win32/CMakeCache.txt "$root"/win64/CMakeCache.txt)
if [ -n "$found" ]; then
  bad "the PIN is written in: $found"
else
  echo "OK   the PIN is in no file under the build, dist/ or the logs ($(du -sh "$scratch" | cut -f1) and the release's trees scanned)"
fi
mkdir -p "$elsewhere/build/dist/planted"
printenv TAPVERK_SIGN_PIN | sed 's/^/pin=/' >"$elsewhere/build/dist/planted/log.txt"
[ -n "$(scan "$elsewhere")" ] || bad "the PIN scan misses a planted PIN"
exit $fail
