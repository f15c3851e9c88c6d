// HMAC-SHA1 (RFC 2104) on a caller's working SHA-1 context.
#include "sha1.h"
#include "wipe_bytes.h"

#include <string.h>

// Hashes the data with the inner pad, then that digest with the outer pad, running every hash one
// after another on pCtx, so whatever pCtx held before is lost. A null pointer leaves pOut
// unwritten.
void HmacSha1(Sha1Context* pCtx, const uint8_t* pKey, uint32_t cbKey, const uint8_t* pData, uint32_t cbData,
              uint8_t* pOut)
{
    if (pCtx == NULL || pKey == NULL || pData == NULL || pOut == NULL) {
        return;
    }

    uint8_t key[64];
    memset(key, 0, sizeof(key));
    // A 65-byte key shrinks to its 20-byte digest followed by 44 zeros; a 64-byte key is used as
    // it is.
    if (cbKey > 64) {
        Sha1Initialize(pCtx);
        Sha1Update(pCtx, pKey, cbKey);
        Sha1Final(pCtx);
        Sha1GetDigest(pCtx, key);
    } else {
        memcpy(key, pKey, cbKey);
    }

    uint8_t pad[64];
    uint8_t inner[20];
    for (int i = 0; i < 64; i++) {
        pad[i] = key[i] ^ 0x36;
    }
    Sha1Initialize(pCtx);
    Sha1Update(pCtx, pad, sizeof(pad));
    Sha1Update(pCtx, pData, cbData);
    Sha1Final(pCtx);
    Sha1GetDigest(pCtx, inner);

    for (int i = 0; i < 64; i++) {
        pad[i] = key[i] ^ 0x5C;
    }
    Sha1Initialize(pCtx);
    Sha1Update(pCtx, pad, sizeof(pad));
    Sha1Update(pCtx, inner, sizeof(inner));
    Sha1Final(pCtx);
    Sha1GetDigest(pCtx, pOut);

    // Sha1Final leaves the digest in the context; initialising zeroes that too.
    Sha1Initialize(pCtx);
    // Key pads and the inner digest are key material.
    WipeBytes(key, sizeof(key));
    WipeBytes(pad, sizeof(pad));
    WipeBytes(inner, sizeof(inner));
}
