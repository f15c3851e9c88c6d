// SHA-1 (FIPS 180-1) and HMAC-SHA1 (RFC 2104). Portable: also built for the host.
#pragma once

#include <stdint.h>

struct Sha1Context {
    uint32_t h[5];          // chaining values
    uint32_t cbitsLow;      // message length in bits, low word
    uint32_t cbitsHigh;     // message length in bits, high word
    uint8_t block[64];      // block being filled
    uint8_t digest[20];     // filled by Sha1Final
    uint32_t work[16];      // rolling message schedule of the compression
};

void Sha1Initialize(Sha1Context* pCtx);
void Sha1Update(Sha1Context* pCtx, const void* pData, uint32_t cbData);
void Sha1Final(Sha1Context* pCtx);
void Sha1GetDigest(const Sha1Context* pCtx, uint8_t* pDigest /* 20 bytes */);

// pCtx is a working context; it is initialised again before the function returns.
void HmacSha1(Sha1Context* pCtx, const uint8_t* pKey, uint32_t cbKey, const uint8_t* pData, uint32_t cbData,
              uint8_t* pOut /* 20 bytes */);
