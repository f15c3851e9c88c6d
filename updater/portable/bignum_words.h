// Unsigned word-array kernels behind CBigNum: Karatsuba multiplication and restoring binary
// division. Arrays are least significant word first; lengths count words.
#pragma once

#include <stdint.h>

namespace BigWords {

enum { MAX_WORDS = 67 };

// Length without the zero words on top.
uint32_t Trim(const uint32_t* a, uint32_t n);
// Index of the highest set bit plus one (0 for zero).
uint32_t BitLength(const uint32_t* a, uint32_t n);

// r (la + lb words, not overlapping a or b) = a * b; la and lb at most 67.
void Multiply(uint32_t* r, const uint32_t* a, uint32_t la, const uint32_t* b, uint32_t lb);

// A divisor of more than 32 bits with its 64 shifts precomputed as 64-bit limbs, so that the
// division's inner loop compares and subtracts whole limbs and never shifts the remainder.
enum { MAX_LIMBS = (MAX_WORDS + 1) / 2 };
typedef unsigned long long Limb;  // the type the subtract-with-borrow intrinsics take
struct CDivisor {
    uint32_t cWords;  // trimmed length of the divisor in 32-bit words
    uint32_t cBits;   // its bit length
    uint32_t cLimbs;  // its length in 64-bit limbs
    Limb aShifted[64][MAX_LIMBS + 1];  // divisor << s, cLimbs + 1 limbs each

    void Init(const uint32_t* m, uint32_t lm);  // lm: trimmed, bit length above 32
};

// Restoring binary division of n (ln <= 2 * 67 words) by the divisor: the quotient bits are found
// one at a time from the highest down, subtracting the divisor wherever the running remainder is not
// smaller. pQuotient (ln words, may be null) and pRemainder (divisor's cWords words) are written.
void DivideBits(uint32_t* pQuotient, uint32_t* pRemainder, const uint32_t* n, uint32_t ln, const CDivisor& d);

// Long division by one word with a 64-bit running remainder; returns the remainder.
uint32_t DivideWord(uint32_t* pQuotient, const uint32_t* n, uint32_t ln, uint32_t m);

}  // namespace BigWords
