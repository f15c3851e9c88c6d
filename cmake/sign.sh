#!/bin/bash
# Signs one finished binary in place with Authenticode (SHA-256), time-stamped when a time-stamp
# authority is given. Called by tapverk_finish_binary (release.cmake) after stripping.
#   sign.sh <file> <description> <cert chain PEM> <key> <PKCS#11 module or ""> [<RFC 3161 URL>...]
# <key> is a pkcs11: URI of the key on the token (with the module), or an encrypted PEM file.
# The token PIN, or the PEM passphrase, is read from the environment variable TAPVERK_SIGN_PIN
# and handed to osslsigncode through a pipe (-readpass -): it never appears on a command line,
# in a file or in the output. On any failure the file is removed, so that no unsigned copy
# goes on to be embedded or shipped, and the build stops.
set -uo pipefail
file=$1 description=$2 cert=$3 key=$4 module=$5
shift 5
fail() {
  echo "error: signing ${file##*/} failed: $*" >&2
  rm -f "$file" "$file.signed"
  exit 1
}
[ -n "${TAPVERK_SIGN_PIN:-}" ] ||
  fail "TAPVERK_SIGN_PIN is not set; export the token PIN (or the key's passphrase) in the build's environment"
args=(sign -certs "$cert" -key "$key" -readpass - -h sha256 -n "$description")
[ -z "$module" ] || args+=(-pkcs11module "$module")
for url in "$@"; do
  args+=(-ts "$url")
done
rm -f "$file.signed"
# printenv writes the value to the pipe; its own command line holds only the variable's name.
if ! out=$(printenv TAPVERK_SIGN_PIN | osslsigncode "${args[@]}" -in "$file" -out "$file.signed" 2>&1); then
  # Shown without any line holding the PIN (grep takes it through a pipe, not as an argument).
  echo "$out" | grep -v -F -f <(printenv TAPVERK_SIGN_PIN) >&2
  [ $# -eq 0 ] || fail "osslsigncode could not sign or time-stamp it (token, PIN, certificate or time-stamp authority $*; see above)"
  fail "osslsigncode could not sign it (token, PIN or certificate; see above)"
fi
[ -s "$file.signed" ] || fail "osslsigncode left no signed file"
mv -f "$file.signed" "$file" || fail "could not replace it with the signed file"
# On stderr: the deliverables build keeps only that, and the release engineer should see it.
echo "Signed ${file##*/}${1:+, time-stamped by $*}" >&2
