// Proofs, shared secret and key-encryption key of the session handshake.
#include "handshake_keys.h"

#include <string.h>

#include "bignum.h"
#include "byte_order.h"
#include "wipe_bytes.h"

// RFC 2409, section 6.2: 2^1024 - 2^960 - 1 + 2^64 * ([2^894 pi] + 129093).
const uint32_t g_adwHandshakePrime[HANDSHAKE_WORDS] = {
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xECE65381u, 0x49286651u, 0x7C4B1FE6u, 0xAE9F2411u, 0x5A899FA5u,
    0xEE386BFBu, 0xF406B7EDu, 0x0BFF5CB6u, 0xA637ED6Bu, 0xF44C42E9u, 0x625E7EC6u, 0xE485B576u,
    0x6D51C245u, 0x4FE1356Du, 0xF25F1437u, 0x302B0A6Du, 0xCD3A431Bu, 0xEF9519B3u, 0x8E3404DDu,
    0x514A0879u, 0x3B139B22u, 0x020BBEA6u, 0x8A67CC74u, 0x29024E08u, 0x80DC1CD1u, 0xC4C6628Bu,
    0x2168C234u, 0xC90FDAA2u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x00000000u,
};

// Word i comes from bytes 4i to 4i+3, so pBytes must hold 4 * cWords bytes; the bytes 01 02 00 00
// become 0x00000201.
void HandshakeWordsFromBytes(uint32_t* pWords, const uint8_t* pBytes, uint32_t cWords)
{
    for (uint32_t i = 0; i < cWords; i++) {
        pWords[i] = LoadLe32(pBytes + 4 * i);
    }
}

void HandshakeBytesFromWords(uint8_t* pBytes, const uint32_t* pWords, uint32_t cWords)
{
    for (uint32_t i = 0; i < cWords; i++) {
        StoreLe32(pBytes + 4 * i, pWords[i]);
    }
}

// K1 ties both proofs to this session's two nonces. The proofs differ only in the order of the
// public values, so one side's proof does not serve as the other's unless A equals B.
void HandshakeProofs(Sha1Context* pCtx, const uint8_t* pAuthKey, const uint8_t* pNc, const uint8_t* pNd,
                     const uint8_t* pA, const uint8_t* pB, uint8_t* pWork, uint8_t* pDriverProof,
                     uint8_t* pUpdaterProof)
{
    uint8_t abK1[20];
    const uint32_t cbBoth = 2 * HANDSHAKE_VALUE_BYTES;

    memcpy(pWork, pNc, HANDSHAKE_NONCE_BYTES);
    memcpy(pWork + HANDSHAKE_NONCE_BYTES, pNd, HANDSHAKE_NONCE_BYTES);
    // Hashes 48 bytes, both nonces. All 20 bytes of K1 then serve as the key of the two proofs
    // below.
    HmacSha1(pCtx, pAuthKey, HANDSHAKE_KEY_BYTES, pWork, 2 * HANDSHAKE_NONCE_BYTES, abK1);

    memset(pWork, 0, cbBoth);
    memcpy(pWork, pB, HANDSHAKE_VALUE_BYTES);
    memcpy(pWork + HANDSHAKE_VALUE_BYTES, pA, HANDSHAKE_VALUE_BYTES);
    HmacSha1(pCtx, abK1, sizeof(abK1), pWork, cbBoth, pDriverProof);

    memset(pWork, 0, cbBoth);
    memcpy(pWork, pA, HANDSHAKE_VALUE_BYTES);
    memcpy(pWork + HANDSHAKE_VALUE_BYTES, pB, HANDSHAKE_VALUE_BYTES);
    HmacSha1(pCtx, abK1, sizeof(abK1), pWork, cbBoth, pUpdaterProof);

    // K1 and the values are key material: nothing of them stays behind.
    WipeBytes(pWork, cbBoth);
    WipeBytes(abK1, sizeof(abK1));
}

// The operands share the 33-word width of the prime, except the four-word exponent, whose top word
// _DrawSecrets sets to 0. _DeriveKeyEncryptionKey gets here only after the driver's proof has
// matched.
bool HandshakeSharedSecret(uint32_t* pZ, const uint32_t* pB, const uint32_t* pX)
{
    return powmod(pZ, HANDSHAKE_WORDS, pB, HANDSHAKE_WORDS, pX, HANDSHAKE_EXPONENT_WORDS, g_adwHandshakePrime,
                  HANDSHAKE_WORDS);
}

void HandshakeKeyEncryptionKey(Sha1Context* pCtx, const uint32_t* pZ, uint8_t* pKek)
{
    uint8_t abZ[HANDSHAKE_VALUE_BYTES];
    uint8_t abDigest[20];
    // The hash covers the fixed 132 bytes, leading zeros included; a shortened number would give a
    // different key.
    HandshakeBytesFromWords(abZ, pZ, HANDSHAKE_WORDS);
    Sha1Initialize(pCtx);
    Sha1Update(pCtx, abZ, sizeof(abZ));
    Sha1Final(pCtx);
    Sha1GetDigest(pCtx, abDigest);
    // SHA-1 yields 20 bytes, of which the last four are dropped.
    memcpy(pKek, abDigest, HANDSHAKE_KEY_BYTES);
    // Writes through a volatile pointer have to be carried out, whereas a plain memset of a local
    // about to go out of scope may be optimised away. The hash context and pZ belong to the
    // caller; _Initialize clears them with the rest of its state.
    volatile uint8_t* pv = abZ;
    for (uint32_t i = 0; i < sizeof(abZ); i++)
        pv[i] = 0;
    volatile uint8_t* pd = abDigest;
    for (uint32_t i = 0; i < sizeof(abDigest); i++)
        pd[i] = 0;
}
