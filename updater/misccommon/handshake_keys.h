// The arithmetic side of the session handshake, without Windows: the group, the mutual proofs
// and the key-encryption key. Portable: also built for the host, where it is fuzzed with
// arbitrary driver values.
//
// Numbers travel as 132-byte little-endian integers (33 words, least significant first); the
// top word of every value below the prime is 0.
#pragma once

#include <stdint.h>

#include "sha1.h"

#define HANDSHAKE_WORDS 33
#define HANDSHAKE_VALUE_BYTES 132
#define HANDSHAKE_NONCE_BYTES 24
#define HANDSHAKE_PROOF_BYTES 20
#define HANDSHAKE_KEY_BYTES 16
#define HANDSHAKE_EXPONENT_WORDS 4

// The 1024-bit prime of the second Oakley group (generator 2), 33 words, top word 0.
extern const uint32_t g_adwHandshakePrime[HANDSHAKE_WORDS];

// K1 = HMAC-SHA1(AK, Nc | Nd); the driver's proof = HMAC-SHA1(K1, B | A); ours = HMAC-SHA1(K1, A | B).
// pWork is a zeroed 264-byte buffer; it is left holding zeros.
void HandshakeProofs(Sha1Context* pCtx, const uint8_t* pAuthKey /* 16 */, const uint8_t* pNc /* 24 */,
                     const uint8_t* pNd /* 24 */, const uint8_t* pA /* 132 */, const uint8_t* pB /* 132 */,
                     uint8_t* pWork /* 264 */, uint8_t* pDriverProof /* 20 */, uint8_t* pUpdaterProof /* 20 */);

// Z = B^x mod p into the zeroed 33 words of pZ. False when the arithmetic refuses B.
bool HandshakeSharedSecret(uint32_t* pZ /* 33 */, const uint32_t* pB /* 33 */, const uint32_t* pX /* 4 */);

// KEK = the first 16 bytes of SHA-1 over the 132 bytes of Z.
void HandshakeKeyEncryptionKey(Sha1Context* pCtx, const uint32_t* pZ /* 33 */, uint8_t* pKek /* 16 */);

// Words <-> little-endian bytes (the handshake's wire order).
void HandshakeWordsFromBytes(uint32_t* pWords, const uint8_t* pBytes, uint32_t cWords);
void HandshakeBytesFromWords(uint8_t* pBytes, const uint32_t* pWords, uint32_t cWords);
