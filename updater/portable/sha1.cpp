// SHA-1 as FIPS 180-1 defines it. The compression keeps a rolling 16-word message schedule in
// the context's work area instead of an 80-word array on the stack.
#include "sha1.h"

#include <string.h>

// Computes SHA-1 incrementally over a caller-owned context. Sha1Initialize must come first;
// Sha1Update then gathers input into 64-byte blocks and compresses each one as it fills. Sha1Final
// pads, stores the digest and clears the message state, after which Sha1GetDigest can copy the
// result out. A context needs initialising again before the next message.
static inline uint32_t Rol32(uint32_t x, unsigned n)
{
    return (x << n) | (x >> (32 - n));
}

static void Sha1Compress(Sha1Context* pCtx)
{
    uint32_t* w = pCtx->work;
    for (int i = 0; i < 16; i++) {
        const uint8_t* p = pCtx->block + 4 * i;
        w[i] = ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
    }

    uint32_t a = pCtx->h[0], b = pCtx->h[1], c = pCtx->h[2], d = pCtx->h[3], e = pCtx->h[4];
    for (int t = 0; t < 80; t++) {
        uint32_t wt;
        if (t < 16) {
            wt = w[t];
        } else {
            // Slot t & 15 still holds the word from 16 rounds ago, so it can be overwritten once
            // read. For t = 16 the slots are 13, 8, 2 and 0, which are the words t-3, t-8, t-14
            // and t-16.
            wt = Rol32(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
            w[t & 15] = wt;
        }
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        uint32_t temp = Rol32(a, 5) + f + e + k + wt;
        e = d;
        d = c;
        c = Rol32(b, 30);
        b = a;
        a = temp;
    }
    pCtx->h[0] += a;
    pCtx->h[1] += b;
    pCtx->h[2] += c;
    pCtx->h[3] += d;
    pCtx->h[4] += e;
}

void Sha1Initialize(Sha1Context* pCtx)
{
    if (pCtx == NULL) {
        return;
    }
    memset(pCtx, 0, sizeof(*pCtx));
    pCtx->h[0] = 0x67452301;
    pCtx->h[1] = 0xEFCDAB89;
    pCtx->h[2] = 0x98BADCFE;
    pCtx->h[3] = 0x10325476;
    pCtx->h[4] = 0xC3D2E1F0;
}

void Sha1Update(Sha1Context* pCtx, const void* pData, uint32_t cbData)
{
    if (pCtx == NULL || (pData == NULL && cbData != 0)) {
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    // The fill level comes from the bit count, so it must be read before the count grows: after 70
    // bytes, 560 bits give 70 & 63 = 6.
    uint32_t used = (pCtx->cbitsLow >> 3) & 63;

    uint32_t low = pCtx->cbitsLow + (cbData << 3);
    // A sum smaller than the old value means the low word wrapped: 0xFFFFFFF8 plus 8 bits gives 0
    // and carries one. The three bits that cbData << 3 pushes out are added separately below.
    if (low < pCtx->cbitsLow) {
        pCtx->cbitsHigh++;
    }
    pCtx->cbitsLow = low;
    pCtx->cbitsHigh += cbData >> 29;

    while (cbData > 0) {
        uint32_t take = 64 - used;
        if (take > cbData) {
            take = cbData;
        }
        memcpy(pCtx->block + used, p, take);
        used += take;
        p += take;
        cbData -= take;
        if (used == 64) {
            Sha1Compress(pCtx);
            used = 0;
        }
    }
}

void Sha1Final(Sha1Context* pCtx)
{
    if (pCtx == NULL) {
        return;
    }
    uint32_t used = (pCtx->cbitsLow >> 3) & 63;
    pCtx->block[used++] = 0x80;
    // The length needs the block's last 8 bytes. A 55-byte tail plus 0x80 fills exactly 56 and
    // fits; a 56-byte tail reaches 57 and needs a second block.
    if (used > 56) {
        memset(pCtx->block + used, 0, 64 - used);
        Sha1Compress(pCtx);
        used = 0;
    }
    memset(pCtx->block + used, 0, 56 - used);
    for (int i = 0; i < 4; i++) {
        pCtx->block[56 + i] = (uint8_t)(pCtx->cbitsHigh >> (24 - 8 * i));
        pCtx->block[60 + i] = (uint8_t)(pCtx->cbitsLow >> (24 - 8 * i));
    }
    Sha1Compress(pCtx);

    for (int i = 0; i < 5; i++) {
        pCtx->digest[4 * i + 0] = (uint8_t)(pCtx->h[i] >> 24);
        pCtx->digest[4 * i + 1] = (uint8_t)(pCtx->h[i] >> 16);
        pCtx->digest[4 * i + 2] = (uint8_t)(pCtx->h[i] >> 8);
        pCtx->digest[4 * i + 3] = (uint8_t)pCtx->h[i];
    }

    // One compression over an all-zero state leaves nothing of the message in the work area.
    memset(pCtx->block, 0, sizeof(pCtx->block));
    memset(pCtx->h, 0, sizeof(pCtx->h));
    pCtx->cbitsLow = 0;
    pCtx->cbitsHigh = 0;
    Sha1Compress(pCtx);
}

// Before Sha1Final this yields the zeros set by Sha1Initialize.
void Sha1GetDigest(const Sha1Context* pCtx, uint8_t* pDigest)
{
    if (pCtx == NULL || pDigest == NULL) {
        return;
    }
    memcpy(pDigest, pCtx->digest, sizeof(pCtx->digest));
}
