// Blowfish as the driver speaks it: 16 rounds, a key schedule that sign-extends key bytes,
// blocks as two little-endian 32-bit halves (left first). Portable: also built for the host.
#pragma once

#include <stdint.h>

struct BlowfishContext {
    uint32_t P[18];
    uint32_t S[4][256];
};

// Keys longer than 16 bytes use their first 16. False only for a null context.
bool BlowfishInitialize(BlowfishContext* pCtx, const uint8_t* pKey, uint32_t cbKey);
bool BlowfishEncipher(const BlowfishContext* pCtx, uint32_t* pL, uint32_t* pR);
bool BlowfishDecipher(const BlowfishContext* pCtx, uint32_t* pL, uint32_t* pR);
