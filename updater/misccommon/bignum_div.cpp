// Restoring binary division of unsigned word arrays.
//
// The textbook form shifts the running remainder left by one bit per dividend bit. Here the
// dividend is copied once and the remainder is the part of that copy which the quotient bits seen
// so far have not consumed: at bit i, "remainder >= divisor" is "copy >= divisor << i", tested
// against a precomputed shift of the divisor placed at limb i / 64. The same quotient bits and the
// same subtractions result, but each step is a comparison decided by the top limb almost always
// and, for a set quotient bit, one subtraction with borrow. The work runs on 64-bit limbs, which
// halves the loop trips on every target and becomes a chain of subtract-with-borrow on x64.
#include "bignum_words.h"

#include <string.h>

#if defined(_M_X64)
#include <intrin.h>
#define BIGNUM_HAVE_SUBBORROW64 1
#elif defined(__x86_64__)
#include <immintrin.h>
#define BIGNUM_HAVE_SUBBORROW64 1
#endif

namespace BigWords {

static inline uint64_t SubtractWithBorrow(uint64_t x, uint64_t y, unsigned char* pBorrow)
{
#if defined(BIGNUM_HAVE_SUBBORROW64)
    unsigned long long r;
    *pBorrow = _subborrow_u64(*pBorrow, x, y, &r);
    return r;
#else
    uint64_t d = x - y;
    unsigned char b = x < y;
    uint64_t r = d - *pBorrow;
    b |= d < *pBorrow;
    *pBorrow = b;
    return r;
#endif
}

// 32-bit words to 64-bit limbs (ceil(n / 2) of them).
static uint32_t ToLimbs(uint64_t* out, const uint32_t* w, uint32_t n)
{
    const uint32_t limbs = (n + 1) / 2;
    for (uint32_t i = 0; i < limbs; i++) {
        uint64_t hi = 2 * i + 1 < n ? w[2 * i + 1] : 0;
        out[i] = (hi << 32) | w[2 * i];
    }
    return limbs;
}

void CDivisor::Init(const uint32_t* m, uint32_t lm)
{
    cWords = lm;
    cBits = BitLength(m, lm);
    uint64_t limbs[MAX_LIMBS];
    cLimbs = ToLimbs(limbs, m, lm);
    for (uint32_t s = 0; s < 64; s++) {
        uint64_t* out = aShifted[s];
        uint64_t carry = 0;
        for (uint32_t i = 0; i < cLimbs; i++) {
            out[i] = (limbs[i] << s) | carry;
            carry = s == 0 ? 0 : limbs[i] >> (64 - s);
        }
        out[cLimbs] = carry;
    }
}

void DivideBits(uint32_t* pQuotient, uint32_t* pRemainder, const uint32_t* n, uint32_t ln, const CDivisor& d)
{
    const uint32_t lm = d.cWords;
    if (pQuotient != NULL) {
        memset(pQuotient, 0, ln * sizeof(uint32_t));
    }
    ln = Trim(n, ln);
    const uint32_t nbits = BitLength(n, ln);
    if (nbits < d.cBits) {
        // Smaller than the divisor: no bit can be subtracted.
        memset(pRemainder, 0, lm * sizeof(uint32_t));
        memcpy(pRemainder, n, ln * sizeof(uint32_t));
        return;
    }

    // The comparison at the lowest bits reads one limb above the dividend (limb o + L <= its
    // limb count), so the copy gets a zero limb on top.
    uint64_t work[MAX_LIMBS * 2 + 1];
    const uint32_t nl = ToLimbs(work, n, ln);
    work[nl] = 0;
    const uint32_t L = d.cLimbs;

    // Until the remainder has as many bits as the divisor no subtraction is possible, so the
    // first quotient bit that can be set is the one that aligns the two top bits.
    for (int32_t i = (int32_t)(nbits - d.cBits); i >= 0; i--) {
        const uint64_t* ms = d.aShifted[i & 63];
        uint64_t* x = work + ((uint32_t)i >> 6);

        // The part of the copy above limb o + L is zero, so the comparison starts there.
        int32_t k = (int32_t)L;
        while (k >= 0 && x[k] == ms[k]) {
            k--;
        }
        if (k >= 0 && x[k] < ms[k]) {
            continue;
        }

        unsigned char borrow = 0;
        for (uint32_t j = 0; j <= L; j++) {
            x[j] = SubtractWithBorrow(x[j], ms[j], &borrow);
        }
        if (pQuotient != NULL) {
            pQuotient[(uint32_t)i >> 5] |= 1u << (i & 31);
        }
    }
    for (uint32_t i = 0; i < lm; i++) {
        pRemainder[i] = (uint32_t)(work[i / 2] >> (32 * (i & 1)));
    }
}

uint32_t DivideWord(uint32_t* pQuotient, const uint32_t* n, uint32_t ln, uint32_t m)
{
    uint64_t rem = 0;
    for (uint32_t i = ln; i-- > 0;) {
        uint64_t cur = (rem << 32) | n[i];
        if (pQuotient != NULL) {
            pQuotient[i] = (uint32_t)(cur / m);
        }
        rem = cur % m;
    }
    return (uint32_t)rem;
}

}  // namespace BigWords
