// Fuzz target: arbitrary driver replies fed to the byte work of the channel that reads them, the
// handshake's (Ini1 to Ini3 replies: the driver's public value, nonce, proof and confirmation)
// and the reply capsule's (size field, payload length, cipher blocks, delivery into the caller's
// reply buffer). Buffers are allocated at their exact sizes so that the address sanitizer sees
// any access beyond them.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "blowfish.h"
#include "bignum.h"
#include "capsule.h"
#include "handshake_keys.h"
#include "sha1.h"

namespace {

// A short secret exponent: the modular power runs the same code whatever the exponent's bits,
// and with a full-length one it took most of the run's time (one per handshake input). Long
// enough that every power of a base of two or more is reduced by the prime.
const uint32_t kX[HANDSHAKE_EXPONENT_WORDS] = {0x00010001u, 0, 0, 0};
const uint8_t kAuthKey[16] = {0x3F, 0x8A, 0x1C, 0x7E, 0x54, 0xB2, 0x09, 0x6D,
                              0xE1, 0xA4, 0x7C, 0x3B, 0x98, 0xF0, 0x65, 0x2D};
const uint8_t kSessionKey[16] = {0x80, 0x01, 0xFF, 0x7F, 0x10, 0x20, 0x30, 0x40,
                                 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};

// The session key's schedule, the same for every input.
BlowfishContext* SessionCipher()
{
    static BlowfishContext* s_pCtx = NULL;
    if (!s_pCtx) {
        s_pCtx = (BlowfishContext*)malloc(sizeof(BlowfishContext));
        BlowfishInitialize(s_pCtx, kSessionKey, sizeof(kSessionKey));
    }
    return s_pCtx;
}

void FuzzHandshake(const uint8_t* data, size_t size)
{
    // Ini1 reply (160), Ini2 reply (20), Ini3 reply (8); short inputs are zero-filled.
    uint8_t abReplies[188] = {};
    memcpy(abReplies, data, size < sizeof(abReplies) ? size : sizeof(abReplies));
    const uint8_t* pIni1 = abReplies;
    const uint8_t* pIni2 = abReplies + 160;
    const uint8_t* pIni3 = abReplies + 180;

    static uint8_t s_abA[HANDSHAKE_VALUE_BYTES];
    static bool s_bA = false;
    if (!s_bA) {
        uint32_t adwA[HANDSHAKE_WORDS] = {};
        if (!pow2mod(adwA, HANDSHAKE_WORDS, kX, HANDSHAKE_EXPONENT_WORDS, g_adwHandshakePrime, HANDSHAKE_WORDS))
            abort();
        HandshakeBytesFromWords(s_abA, adwA, HANDSHAKE_WORDS);
        s_bA = true;
    }
    uint8_t abNc[HANDSHAKE_NONCE_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

    Sha1Context sha;
    uint8_t* pWork = (uint8_t*)calloc(1, 2 * HANDSHAKE_VALUE_BYTES);
    uint8_t abDriverProof[20], abUpdaterProof[20];
    HandshakeProofs(&sha, kAuthKey, abNc, pIni1 + 136, s_abA, pIni1 + 4, pWork, abDriverProof, abUpdaterProof);
    for (size_t i = 0; i < 2 * HANDSHAKE_VALUE_BYTES; i++)
        if (pWork[i] != 0)
            abort();  // the working buffer must come back wiped
    free(pWork);
    // The real exchange stops at a wrong proof; here the later steps run on every input.
    (void)pIni2;

    // The shared secret from the driver's public value, whatever its top bit.
    uint32_t adwB[HANDSHAKE_WORDS], adwZ[HANDSHAKE_WORDS] = {};
    HandshakeWordsFromBytes(adwB, pIni1 + 4, HANDSHAKE_WORDS);
    if (!HandshakeSharedSecret(adwZ, adwB, kX))
        return;
    if (adwZ[HANDSHAKE_WORDS - 1] != 0)
        abort();  // a remainder of the prime has a zero top word
    uint8_t abKek[16];
    HandshakeKeyEncryptionKey(&sha, adwZ, abKek);

    BlowfishContext* pCtx = (BlowfishContext*)malloc(sizeof(BlowfishContext));
    BlowfishInitialize(pCtx, abKek, sizeof(abKek));
    uint32_t dwL = LoadLe32(kSessionKey), dwR = LoadLe32(kSessionKey + 4);
    BlowfishEncipher(pCtx, &dwL, &dwR);
    free(pCtx);
    dwL = LoadLe32(pIni3);
    dwR = LoadLe32(pIni3 + 4);
    BlowfishDecipher(SessionCipher(), &dwL, &dwR);
}

void FuzzCapsuleReply(const uint8_t* data, size_t size, bool bEncrypted)
{
    if (size < 4)
        return;
    // The reply length the caller asked for, and how many bytes the driver says it returned.
    uint32_t cbReply = LoadLe16(data) % 4096;
    uint32_t cbReturnedLimit = LoadLe16(data + 2);
    data += 4;
    size -= 4;

    uint32_t cbCapsule = CapsuleSize(cbReply);
    uint8_t* pCapsule = (uint8_t*)calloc(1, cbCapsule);
    uint32_t cbReturned = (uint32_t)(size < cbCapsule ? size : cbCapsule);
    if (cbReturned > cbReturnedLimit)
        cbReturned = cbReturnedLimit;
    memcpy(pCapsule, data, cbReturned);
    if (cbReturned >= CAPSULE_OFFSET_PAYLOAD) {
        if (bEncrypted) {
            if (CapsuleCipherBlocks(SessionCipher(), pCapsule, cbCapsule, false) != -1)
                abort();
        }
        uint8_t* pReply = cbReply ? (uint8_t*)malloc(cbReply) : NULL;
        uint32_t cbDelivered = 0;
        bool bAll = CapsuleDeliverReply(pCapsule, cbCapsule, pReply, cbReply, &cbDelivered);
        if (cbDelivered > cbReply || (!bAll && cbDelivered != cbReply))
            abort();
        free(pReply);
    }
    free(pCapsule);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0:
        FuzzHandshake(data + 1, size - 1);
        break;
    case 1:
        FuzzCapsuleReply(data + 1, size - 1, true);
        break;
    default:
        FuzzCapsuleReply(data + 1, size - 1, false);
        break;
    }
    return 0;
}
