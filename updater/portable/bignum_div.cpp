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

// BIGNUM_PORTABLE_LIMBS forces the plain C++ borrow code that 32-bit targets use, so that the
// host tests can run it too.
#if defined(BIGNUM_PORTABLE_LIMBS)
#elif defined(_M_X64)
#include <intrin.h>
#define BIGNUM_HAVE_SUBBORROW64 1
#elif defined(__x86_64__)
#include <immintrin.h>
#define BIGNUM_HAVE_SUBBORROW64 1
#endif

namespace BigWords {

// *px -= y with borrow in and out.
static inline void SubtractWithBorrow(Limb* px, Limb y, unsigned char* pBorrow)
{
#if defined(BIGNUM_HAVE_SUBBORROW64)
    *pBorrow = _subborrow_u64(*pBorrow, *px, y, px);
#else
    Limb x = *px;
    Limb d = x - y;
    unsigned char b = x < y;
    *px = d - *pBorrow;
    b |= d < *pBorrow;
    *pBorrow = b;
#endif
}

// 32-bit words to 64-bit limbs (ceil(n / 2) of them).
static uint32_t ToLimbs(Limb* out, const uint32_t* w, uint32_t n)
{
    const uint32_t limbs = (n + 1) / 2;
    for (uint32_t i = 0; i < limbs; i++) {
        Limb hi = 2 * i + 1 < n ? w[2 * i + 1] : 0;
        out[i] = (hi << 32) | w[2 * i];
    }
    return limbs;
}

// x[0..N) -= y[0..N), unrolled in full so that the borrow stays in the carry flag throughout.
template <unsigned N>
struct CSubtractLimbs {
    static inline void Run(Limb* x, const Limb* y, unsigned char* pBorrow)
    {
        SubtractWithBorrow(x, *y, pBorrow);
        CSubtractLimbs<N - 1>::Run(x + 1, y + 1, pBorrow);
    }
};
template <>
struct CSubtractLimbs<0> {
    static inline void Run(Limb*, const Limb*, unsigned char*) {}
};

// x[0..cLimbs) -= y[0..cLimbs) for any length.
static inline void SubtractLimbs(Limb* x, const Limb* y, uint32_t cLimbs)
{
    // Blocks of four let the compiler keep the borrow in the carry flag between limbs.
    unsigned char borrow = 0;
    uint32_t j = 0;
    for (; j + 4 <= cLimbs; j += 4) {
        CSubtractLimbs<4>::Run(x + j, y + j, &borrow);
    }
    for (; j < cLimbs; j++) {
        SubtractWithBorrow(&x[j], y[j], &borrow);
    }
}

// The bit loop of the division for shifted divisors of N limbs (N = 0: any length, from d).
template <unsigned N>
static void RestoringLoop(Limb* work, int32_t iTop, const CDivisor& d, uint32_t* pQuotient)
{
    const uint32_t L = N != 0 ? N - 1 : d.cLimbs;
    for (int32_t i = iTop; i >= 0; i--) {
        const Limb* ms = d.aShifted[i & 63];
        Limb* x = work + ((uint32_t)i >> 6);

        // The part of the copy above limb o + L is zero, so the comparison starts there.
        int32_t k = (int32_t)L;
        while (k >= 0 && x[k] == ms[k]) {
            k--;
        }
        if (k >= 0 && x[k] < ms[k]) {
            continue;
        }
        if (N != 0) {
            unsigned char borrow = 0;
            CSubtractLimbs<N>::Run(x, ms, &borrow);
        } else {
            SubtractLimbs(x, ms, L + 1);
        }
        if (pQuotient != NULL) {
            pQuotient[(uint32_t)i >> 5] |= 1u << (i & 31);
        }
    }
}

void CDivisor::Init(const uint32_t* m, uint32_t lm)
{
    cWords = lm;
    cBits = BitLength(m, lm);
    Limb limbs[MAX_LIMBS];
    cLimbs = ToLimbs(limbs, m, lm);
    for (uint32_t s = 0; s < 64; s++) {
        Limb* out = aShifted[s];
        Limb carry = 0;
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
    Limb work[MAX_LIMBS * 2 + 1];
    const uint32_t nl = ToLimbs(work, n, ln);
    work[nl] = 0;

    // Until the remainder has as many bits as the divisor no subtraction is possible, so the
    // first quotient bit that can be set is the one that aligns the two top bits. The handshake's
    // 1024-bit modulus (17 limbs once shifted) gets a loop with its subtraction unrolled in full.
    const int32_t iTop = (int32_t)(nbits - d.cBits);
    if (d.cLimbs + 1 == 17) {
        RestoringLoop<17>(work, iTop, d, pQuotient);
    } else {
        RestoringLoop<0>(work, iTop, d, pQuotient);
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
