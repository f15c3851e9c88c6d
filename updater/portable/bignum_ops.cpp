// CBigNum multiplication and division: signs are taken off, the magnitudes go through the word
// kernels of bignum_words.h, and the result gets its sign and word count back.
#include "bignum_impl.h"
#include "bignum_words.h"

#include <string.h>

// Significant word count of a non-negative magnitude with the given bit length.
static uint32_t SigWordsOfBits(uint32_t bits)
{
    return bits == 0 ? 0 : bits / 32 + 1;
}

bool CBigNum::Multiply(CBigNum* pResult, const CBigNum& a, const CBigNum& b)
{
    if (pResult == NULL) {
        return false;
    }
    if (!a._bValid || !b._bValid) {
        pResult->SetInvalid();
        return false;
    }
    uint32_t magA[MAX_WORDS], magB[MAX_WORDS];
    uint32_t la = a.GetMagnitude(magA);
    uint32_t lb = b.GetMagnitude(magB);
    const bool bNegative = a.IsNegative() != b.IsNegative();
    const uint32_t bitsA = BigWords::BitLength(magA, la);
    const uint32_t bitsB = BigWords::BitLength(magB, lb);

    uint32_t product[2 * MAX_WORDS];
    uint32_t cWant;
    if (bitsA <= 32 || bitsB <= 32) {
        // One operand is a single word: it is multiplied into every word of the other, giving
        // the other's significant word count plus one.
        cWant = (bitsB <= 32 ? SigWordsOfBits(bitsA) : SigWordsOfBits(bitsB)) + 1;
    } else {
        cWant = SigWordsOfBits(bitsA) + SigWordsOfBits(bitsB);
    }
    if (la == 0 || lb == 0) {
        product[0] = 0;
        return pResult->SetMagnitude(product, 1, false, cWant);
    }
    BigWords::Multiply(product, magA, la, magB, lb);
    return pResult->SetMagnitude(product, la + lb, bNegative, cWant);
}

bool CBigNum::Divide(CBigNum* pQuotient, CBigNum* pRemainder, const CBigNum& n, const CBigNum& m)
{
    if (!n._bValid || !m._bValid || m._nBits == 0) {
        if (pQuotient != NULL) {
            pQuotient->SetInvalid();
        }
        if (pRemainder != NULL) {
            pRemainder->SetInvalid();
        }
        return false;
    }
    uint32_t magN[MAX_WORDS], magM[MAX_WORDS];
    uint32_t ln = n.GetMagnitude(magN);
    uint32_t lm = m.GetMagnitude(magM);
    const bool bNegN = n.IsNegative();
    const bool bNegQ = bNegN != m.IsNegative();
    const uint32_t bitsN = BigWords::BitLength(magN, ln);
    const uint32_t bitsM = BigWords::BitLength(magM, lm);
    // A remainder is below the divisor, so the divisor's word count always holds it; when the
    // divisor fits in one word the remainder takes one word, or two when its top bit is set.
    const uint32_t cRemWords = bitsM > 32 ? SigWordsOfBits(bitsM) : 1;

    bool bDivisorGreater = bitsM > bitsN;
    if (bitsM == bitsN) {
        uint32_t i = lm;
        while (i > 0 && magM[i - 1] == magN[i - 1]) {
            i--;
        }
        bDivisorGreater = i > 0 && magM[i - 1] > magN[i - 1];
    }

    uint32_t quot[MAX_WORDS];
    uint32_t rem[MAX_WORDS];
    uint32_t cQuot;
    uint32_t cRem;
    if (bDivisorGreater) {
        quot[0] = 0;
        cQuot = 1;
        memcpy(rem, magN, ln * sizeof(uint32_t));
        cRem = ln;
    } else if (bitsM > 32) {
        BigWords::CDivisor divisor;
        divisor.Init(magM, lm);
        BigWords::DivideBits(quot, rem, magN, ln, divisor);
        cQuot = ln;
        cRem = lm;
    } else {
        rem[0] = BigWords::DivideWord(quot, magN, ln, magM[0]);
        cQuot = ln;
        cRem = 1;
    }

    bool bOk = true;
    if (pQuotient != NULL) {
        uint32_t cWant = bDivisorGreater ? 1 : SigWordsOfBits(bitsN);
        bOk = pQuotient->SetMagnitude(quot, cQuot, bNegQ, cWant) && bOk;
    }
    if (pRemainder != NULL) {
        bOk = pRemainder->SetMagnitude(rem, cRem, bNegN, cRemWords) && bOk;
    }
    return bOk;
}
