// Blowfish with 16 rounds. The key schedule differs from the published one in a single point that
// the driver shares: key bytes are sign-extended while the P-array words are assembled.
#include "blowfish.h"
#include "blowfish_tables.h"

#include <string.h>

static_assert(sizeof(BlowfishContext) == 4168, "the driver channel allocates and wipes 4168 bytes");

static inline uint32_t BlowfishF(const BlowfishContext* pCtx, uint32_t x)
{
    return ((pCtx->S[0][x >> 24] + pCtx->S[1][(x >> 16) & 0xFF]) ^ pCtx->S[2][(x >> 8) & 0xFF]) +
           pCtx->S[3][x & 0xFF];
}

static void EncipherBlock(const BlowfishContext* pCtx, uint32_t* pL, uint32_t* pR)
{
    uint32_t l = *pL, r = *pR;
    for (int i = 0; i < 16; i++) {
        l ^= pCtx->P[i];
        r ^= BlowfishF(pCtx, l);
        uint32_t t = l;
        l = r;
        r = t;
    }
    // Undo the last swap.
    uint32_t t = l;
    l = r;
    r = t;
    r ^= pCtx->P[16];
    l ^= pCtx->P[17];
    *pL = l;
    *pR = r;
}

static void DecipherBlock(const BlowfishContext* pCtx, uint32_t* pL, uint32_t* pR)
{
    uint32_t l = *pL, r = *pR;
    for (int i = 17; i > 1; i--) {
        l ^= pCtx->P[i];
        r ^= BlowfishF(pCtx, l);
        uint32_t t = l;
        l = r;
        r = t;
    }
    uint32_t t = l;
    l = r;
    r = t;
    r ^= pCtx->P[1];
    l ^= pCtx->P[0];
    *pL = l;
    *pR = r;
}

bool BlowfishInitialize(BlowfishContext* pCtx, const uint8_t* pKey, uint32_t cbKey)
{
    if (pCtx == NULL) {
        return false;
    }
    memcpy(pCtx->P, g_adwBlowfishInitP, sizeof(pCtx->P));
    memcpy(pCtx->S, g_adwBlowfishInitS, sizeof(pCtx->S));

    if (cbKey > 16) {
        cbKey = 16;
    }
    // Without key bytes there is nothing to fold in; the schedule then runs on pi alone.
    if (pKey != NULL && cbKey > 0) {
        uint32_t j = 0;
        for (int i = 0; i < 18; i++) {
            uint32_t word = 0;
            for (int k = 0; k < 4; k++) {
                // The driver's schedule: a byte of 0x80 or more sets all higher bits of the word.
                uint32_t b = pKey[j];
                if (b & 0x80) {
                    b |= 0xFFFFFF00;
                }
                word = (word << 8) | b;
                if (++j == cbKey) {
                    j = 0;
                }
            }
            pCtx->P[i] ^= word;
        }
    }

    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        EncipherBlock(pCtx, &l, &r);
        pCtx->P[i] = l;
        pCtx->P[i + 1] = r;
    }
    for (int box = 0; box < 4; box++) {
        for (int i = 0; i < 256; i += 2) {
            EncipherBlock(pCtx, &l, &r);
            pCtx->S[box][i] = l;
            pCtx->S[box][i + 1] = r;
        }
    }
    return true;
}

bool BlowfishEncipher(const BlowfishContext* pCtx, uint32_t* pL, uint32_t* pR)
{
    if (pCtx == NULL || pL == NULL || pR == NULL) {
        return false;
    }
    EncipherBlock(pCtx, pL, pR);
    return true;
}

bool BlowfishDecipher(const BlowfishContext* pCtx, uint32_t* pL, uint32_t* pR)
{
    if (pCtx == NULL || pL == NULL || pR == NULL) {
        return false;
    }
    DecipherBlock(pCtx, pL, pR);
    return true;
}
