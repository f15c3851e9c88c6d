// Modular power by square-and-multiply over the exponent's bits from the lowest up, every product
// reduced at once by the restoring division; and the word-array entry points of the handshake.
#include "bignum.h"
#include "bignum_impl.h"
#include "bignum_words.h"

#include <string.h>

bool CBigNum::ModPow(CBigNum* pResult, const CBigNum& base, const CBigNum& exp, const CBigNum& m)
{
    if (pResult == NULL) {
        return false;
    }
    // A value with its sign bit set reaches us from outside as a negative number: refuse it
    // rather than compute something the caller does not expect.
    if (!base._bValid || !exp._bValid || !m._bValid || m._nBits <= 0 || base.IsNegative()) {
        pResult->SetInvalid();
        return false;
    }
    const uint32_t one = 1;
    if (exp._nBits == 0) {
        *pResult = CBigNum(m._nBits == 1 ? 0 : 1);
        return true;
    }
    if (exp.IsNegative() || base._nBits == 0) {
        *pResult = CBigNum(0);
        return true;
    }

    uint32_t magM[MAX_WORDS], magB[MAX_WORDS];
    const uint32_t lm = m.GetMagnitude(magM);
    const uint32_t lb = base.GetMagnitude(magB);
    const uint32_t bitsM = BigWords::BitLength(magM, lm);
    const uint32_t cExpBits = (uint32_t)exp._nBits;

    if (bitsM <= 32) {
        const uint64_t mod = magM[0];
        uint64_t t = BigWords::DivideWord(NULL, magB, lb, magM[0]);
        uint64_t r = 1;
        for (uint32_t i = 0; i < cExpBits; i++) {
            if (exp.TestBit(i)) {
                r = (r * t) % mod;
            }
            if (i + 1 < cExpBits) {
                t = (t * t) % mod;
            }
        }
        uint32_t word = (uint32_t)r;
        return pResult->SetMagnitude(&word, 1, false, 1);
    }

    // The divisor's shifts are made once for all the reductions of this power.
    BigWords::CDivisor divisor;
    divisor.Init(magM, lm);

    uint32_t t[MAX_WORDS];
    uint32_t r[MAX_WORDS];
    uint32_t product[2 * MAX_WORDS];
    BigWords::DivideBits(NULL, t, magB, lb, divisor);
    memset(r, 0, lm * sizeof(uint32_t));
    r[0] = one;

    for (uint32_t i = 0; i < cExpBits; i++) {
        if (exp.TestBit(i)) {
            BigWords::Multiply(product, r, lm, t, lm);
            BigWords::DivideBits(NULL, r, product, 2 * lm, divisor);
        }
        // The square after the exponent's top bit would never be used.
        if (i + 1 < cExpBits) {
            BigWords::Multiply(product, t, lm, t, lm);
            BigWords::DivideBits(NULL, t, product, 2 * lm, divisor);
        }
    }
    return pResult->SetMagnitude(r, lm, false, bitsM / 32 + 1);
}

bool powmod(uint32_t* pResult, uint32_t cResult, const uint32_t* pBase, uint32_t cBase, const uint32_t* pExp,
            uint32_t cExp, const uint32_t* pMod, uint32_t cMod)
{
    if (pResult == NULL || pBase == NULL || pExp == NULL || pMod == NULL) {
        return false;
    }
    const CBigNum base(pBase, cBase);
    const CBigNum exp(pExp, cExp);
    const CBigNum mod(pMod, cMod);
    CBigNum result;
    if (!CBigNum::ModPow(&result, base, exp, mod)) {
        return false;
    }
    return result.Export(pResult, cResult);
}

bool pow2mod(uint32_t* pResult, uint32_t cResult, const uint32_t* pExp, uint32_t cExp, const uint32_t* pMod,
             uint32_t cMod)
{
    const uint32_t two = 2;
    return powmod(pResult, cResult, &two, 1, pExp, cExp, pMod, cMod);
}
