// Modular exponentiation on little-endian arrays of 32-bit words (least significant first),
// read as two's-complement numbers. Portable: also built for the host.
#pragma once

#include <stdint.h>

// r = base^exp mod mod into pResult (capacity cResult words). False for a null array, or when
// the result does not fit (nothing is written then), or for input outside the arithmetic's
// domain (see CBigNum in bignum_impl.h). Words of pResult above the result are left as they were.
bool powmod(uint32_t* pResult, uint32_t cResult, const uint32_t* pBase, uint32_t cBase, const uint32_t* pExp,
            uint32_t cExp, const uint32_t* pMod, uint32_t cMod);
bool pow2mod(uint32_t* pResult, uint32_t cResult, const uint32_t* pExp, uint32_t cExp, const uint32_t* pMod,
             uint32_t cMod);
