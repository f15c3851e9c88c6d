#!/bin/bash
# A throwaway signing setup in one folder, for the signing tests: a SoftHSM2 token with its own
# configuration (never the machine's), a code-signing key generated on the token, a root that
# certifies it, and a separate root with a time-stamping certificate for tsa_server.py.
#   signing_fixture.sh <dir>      with TAPVERK_SIGN_PIN set (the token's user PIN)
# Writes <dir>/env.sh (SOFTHSM2_CONF and the module, key URI and chain for the build),
# root.pem, chain.pem, tsa-root.pem and tsa.cnf. No PIN is written anywhere.
set -euo pipefail
dir=$(mkdir -p "$1" && cd "$1" && pwd)
: "${TAPVERK_SIGN_PIN:?TAPVERK_SIGN_PIN must hold the token PIN}"
module=$(ls /usr/lib/*/softhsm/libsofthsm2.so 2>/dev/null | head -1)
[ -n "$module" ] || { echo "softhsm2 is not installed (scripts/deps.sh)" >&2; exit 1; }

mkdir -p "$dir/tokens"
printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' "$dir" \
  > "$dir/softhsm2.conf"
export SOFTHSM2_CONF=$dir/softhsm2.conf
# The tools take the PINs from the environment ("env:"), so they stay off the command lines.
export TAPVERK_TEST_SO_PIN=so-$RANDOM$RANDOM
pkcs11-tool --module "$module" --init-token --label tapverk-test --so-pin env:TAPVERK_TEST_SO_PIN >/dev/null
pkcs11-tool --module "$module" --token-label tapverk-test --login --login-type so \
  --so-pin env:TAPVERK_TEST_SO_PIN --init-pin --pin env:TAPVERK_SIGN_PIN >/dev/null
pkcs11-tool --module "$module" --token-label tapverk-test --login --pin env:TAPVERK_SIGN_PIN \
  --keypairgen --key-type rsa:2048 --label codesign --id 01 >/dev/null
# The public half is readable without the PIN; the certificate is made for it by the root.
pkcs11-tool --module "$module" --token-label tapverk-test --read-object --type pubkey --id 01 \
  -o "$dir/codesign-pub.der" >/dev/null 2>&1
openssl pkey -pubin -inform DER -in "$dir/codesign-pub.der" -out "$dir/codesign-pub.pem"

cd "$dir"
cat > ext.cnf <<'CNF'
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[codesign]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
q() { "$@" 2>/dev/null >/dev/null; }
# The roots' keys are files: they are as throwaway as this folder.
q openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3 -subj "/CN=Quillmore throwaway test root" \
  -keyout root.key -out root.pem -extensions ca -config ext.cnf
q openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3 -subj "/CN=Quillmore throwaway TSA root" \
  -keyout tsa-root.key -out tsa-root.pem -extensions ca -config ext.cnf
# The request only carries the name; the certificate takes the token key's public half.
q openssl req -new -newkey rsa:2048 -nodes -subj "/CN=Quillmore throwaway code signer" \
  -keyout scrap.key -out codesign.csr
q openssl x509 -req -in codesign.csr -force_pubkey codesign-pub.pem -CA root.pem -CAkey root.key \
  -CAcreateserial -sha256 -days 2 -extfile ext.cnf -extensions codesign -out codesign.pem
q openssl req -new -newkey rsa:2048 -nodes -subj "/CN=Quillmore throwaway time stamps" \
  -keyout tsa.key -out tsa.csr
q openssl x509 -req -in tsa.csr -CA tsa-root.pem -CAkey tsa-root.key -CAcreateserial -sha256 -days 2 \
  -extfile ext.cnf -extensions tsa -out tsa.pem
rm -f scrap.key codesign.csr tsa.csr
cat codesign.pem root.pem > chain.pem
echo 01 > tsa.serial
cat > tsa.cnf <<CNF
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = $dir/tsa.serial
signer_cert = $dir/tsa.pem
certs = $dir/tsa-root.pem
signer_key = $dir/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
cat > env.sh <<ENV
export SOFTHSM2_CONF=$dir/softhsm2.conf
TAPVERK_TEST_MODULE=$module
TAPVERK_TEST_KEY='pkcs11:token=tapverk-test;object=codesign;type=private'
TAPVERK_TEST_CHAIN=$dir/chain.pem
ENV
