// CBigNum: a fixed-capacity signed integer for the handshake's modular arithmetic.
//
// The value is the two's-complement number formed by the words in use, least significant first;
// reading a word beyond the count gives the sign extension. Values live on the stack: no heap.
//
// Domain: a result that would need more than 67 words, a zero divisor and a modular power with a
// negative base or a modulus below 1 are refused. The operation then returns false and leaves its
// result invalid (value 0); invalid operands make every later result invalid too, and an invalid
// value never exports, so a caller that checks only the final export still sees the failure.
#pragma once

#include <stdint.h>

class CBigNum {
public:
    enum { MAX_WORDS = 67 };

    CBigNum();                                         // zero
    explicit CBigNum(int32_t n);                       // one word
    CBigNum(const uint32_t* pWords, uint32_t cWords);  // null or 0 words: zero; over 67 words: invalid
    CBigNum(const CBigNum& other);
    CBigNum(CBigNum&& other);                          // copies, then sets the source to zero
    CBigNum& operator=(const CBigNum& other);
    CBigNum& operator=(CBigNum&& other);

    // Writes the words in use and leaves the rest of pOut untouched. False, writing nothing, when
    // the word count exceeds the capacity, for a null array or for an invalid value.
    bool Export(uint32_t* pOut, uint32_t cCapacity) const;

    // Sets the word count (1 to 67), filling new words with the sign extension.
    bool Resize(uint32_t cWords);

    // -1, 0 or 1: signed comparison (invalid values compare as zero).
    int Compare(const CBigNum& other) const;
    bool TestBit(uint32_t iBit) const;

    bool Negate();           // grows by one word for the most negative number of its width
    bool ShiftLeftBit();     // grows by one word when the value would otherwise overflow into the sign
    bool ShiftLeftWords(uint32_t cWords);

    // Results may alias the operands.
    static bool Add(CBigNum* pResult, const CBigNum& a, const CBigNum& b);
    static bool Subtract(CBigNum* pResult, const CBigNum& a, const CBigNum& b);
    static bool Multiply(CBigNum* pResult, const CBigNum& a, const CBigNum& b);
    // Truncating division: the quotient rounds toward zero, the remainder takes the dividend's
    // sign. Either output may be null. A remainder has the divisor's significant word count (one
    // word, or two for a value with its top bit set, when the divisor fits in 32 bits).
    static bool Divide(CBigNum* pQuotient, CBigNum* pRemainder, const CBigNum& n, const CBigNum& m);
    // base^exp mod m for base >= 0 and m >= 1. Exponent 0 gives 1 (0 when m is 1), also for
    // base 0; otherwise a negative exponent or base 0 gives 0.
    static bool ModPow(CBigNum* pResult, const CBigNum& base, const CBigNum& exp, const CBigNum& m);

    bool IsValid() const { return _bValid; }
    bool IsNegative() const { return _nBits < 0; }  // the bit count is kept with every change
    bool IsZero() const { return _nBits == 0; }
    uint32_t WordCount() const { return _cWords; }
    // 0 for zero; the number of significant bits of a positive value; minus the significant bits
    // of the one's complement, minus one, for a negative value (-1 for -1, -3 for -3 and -4).
    int32_t BitCount() const { return _nBits; }
    // Words needed to hold the value with its sign (0 for zero).
    uint32_t SignificantWords() const;
    uint32_t Word(uint32_t i) const
    {
        return i < _cWords ? _aWords[i] : (IsNegative() ? 0xFFFFFFFFu : 0u);
    }

    // Used by the arithmetic: sets the value from a magnitude and a sign with at least cWant
    // words (never more than 67). False, leaving the value invalid, when it does not fit.
    bool SetMagnitude(const uint32_t* pMag, uint32_t cMag, bool bNegative, uint32_t cWant);
    // The absolute value as an unsigned magnitude into pMag (67 words); returns its word length.
    uint32_t GetMagnitude(uint32_t* pMag) const;

private:
    void Normalize();
    void SetInvalid();

    uint32_t _cWords;
    int32_t _nBits;
    bool _bValid;
    uint32_t _aWords[MAX_WORDS];
};
