// CBigNum: representation, normalisation, comparison, shifts, addition and subtraction.
#include "bignum_impl.h"

#include <string.h>

// Position of the highest set bit counted from 1, and 0 for 0: 5 gives 3, 0x80000000 gives 32.
static uint32_t WordBitLength(uint32_t w)
{
    uint32_t bits = 0;
    while (w != 0) {
        bits++;
        w >>= 1;
    }
    return bits;
}

CBigNum::CBigNum() : _cWords(1), _nBits(0), _bValid(true)
{
    _aWords[0] = 0;
}

CBigNum::CBigNum(int32_t n) : _cWords(1), _nBits(0), _bValid(true)
{
    _aWords[0] = (uint32_t)n;
    Normalize();
}

// Words are two's complement, lowest first, and the top bit of the last one is the sign:
// {0x80000000} is -2^31, {0x80000000, 0} is +2^31. No words give a valid zero; more than MAX_WORDS
// give an invalid number.
CBigNum::CBigNum(const uint32_t* pWords, uint32_t cWords) : _cWords(1), _nBits(0), _bValid(true)
{
    _aWords[0] = 0;
    if (pWords == NULL || cWords == 0) {
        return;
    }
    if (cWords > MAX_WORDS) {
        SetInvalid();
        return;
    }
    memcpy(_aWords, pWords, cWords * sizeof(uint32_t));
    _cWords = cWords;
    Normalize();
}

// Words from _cWords upward are not copied, so they hold nothing meaningful.
CBigNum::CBigNum(const CBigNum& other) : _cWords(other._cWords), _nBits(other._nBits), _bValid(other._bValid)
{
    memcpy(_aWords, other._aWords, _cWords * sizeof(uint32_t));
}

// The words lie inside the object, so a move copies them too; the source is left as a valid zero,
// even if it was invalid.
CBigNum::CBigNum(CBigNum&& other) : _cWords(other._cWords), _nBits(other._nBits), _bValid(other._bValid)
{
    memcpy(_aWords, other._aWords, _cWords * sizeof(uint32_t));
    other._cWords = 1;
    other._nBits = 0;
    other._bValid = true;
    other._aWords[0] = 0;
}

CBigNum& CBigNum::operator=(const CBigNum& other)
{
    if (this != &other) {
        _cWords = other._cWords;
        _nBits = other._nBits;
        _bValid = other._bValid;
        memcpy(_aWords, other._aWords, _cWords * sizeof(uint32_t));
    }
    return *this;
}

CBigNum& CBigNum::operator=(CBigNum&& other)
{
    // Without this test a self-move would end as zero. The cast to const selects the copying
    // assignment; a plain move would call this operator again.
    if (this != &other) {
        *this = static_cast<const CBigNum&>(other);
        other._cWords = 1;
        other._nBits = 0;
        other._bValid = true;
        other._aWords[0] = 0;
    }
    return *this;
}

// One zero word stays, so _aWords[_cWords - 1] can still be read; only _bValid tells this state
// from a real zero.
void CBigNum::SetInvalid()
{
    _cWords = 1;
    _nBits = 0;
    _bValid = false;
    _aWords[0] = 0;
}

// Recomputes _nBits from the stored words and leaves _cWords alone, so redundant sign words stay.
// A value of zero or more gets its bit length; a negative one gets -bits - 1, with bits the length
// of its complement: 5 gives 3, -1 gives -1, -5 (complement 4) gives -4. Every change to the words
// must end here.
void CBigNum::Normalize()
{
    const uint32_t sign = (_aWords[_cWords - 1] & 0x80000000u) ? 0xFFFFFFFFu : 0u;
    int32_t i = (int32_t)_cWords - 1;
    while (i >= 0 && _aWords[i] == sign) {
        i--;
    }
    if (i < 0) {
        _nBits = sign ? -1 : 0;
        return;
    }
    int32_t bits = 32 * i + (int32_t)WordBitLength(_aWords[i] ^ sign);
    _nBits = sign ? -bits - 1 : bits;
}

// The fewest words that hold the value and its sign bit; zero counts as none. 2^31 - 1 has 31 bits
// and takes one word, 2^31 has 32 and takes two, while -2^31 (_nBits -32, complement 31) takes
// one.
uint32_t CBigNum::SignificantWords() const
{
    if (_nBits == 0) {
        return 0;
    }
    if (_nBits > 0) {
        return (uint32_t)_nBits / 32 + 1;
    }
    return (uint32_t)(~_nBits) / 32 + 1;
}

// cWant is a minimum width: the value gets more words if it needs them, and a wish above MAX_WORDS
// is cut to it. Only a value that itself does not fit fails.
bool CBigNum::SetMagnitude(const uint32_t* pMag, uint32_t cMag, bool bNegative, uint32_t cWant)
{
    while (cMag > 0 && pMag[cMag - 1] == 0) {
        cMag--;
    }
    // Zero has no sign; clearing the flag also keeps the power-of-two test below from reading
    // pMag[-1].
    if (cMag == 0) {
        bNegative = false;
    }
    const uint32_t bits = cMag == 0 ? 0 : 32 * (cMag - 1) + WordBitLength(pMag[cMag - 1]);

    // Words for the value with its sign. -2^k needs no extra sign bit.
    uint32_t cNeeded = bits / 32 + 1;
    if (bNegative) {
        bool bPowerOfTwo = (pMag[cMag - 1] & (pMag[cMag - 1] - 1)) == 0;
        for (uint32_t i = 0; bPowerOfTwo && i + 1 < cMag; i++) {
            bPowerOfTwo = pMag[i] == 0;
        }
        // This matters when bits is a multiple of 32: magnitude 0x80000000 has 32 bits, so the
        // general rule asks for two words, but -2^31 fits in (32 + 31) / 32 = 1.
        if (bPowerOfTwo) {
            cNeeded = (bits + 31) / 32;
        }
    }
    if (cNeeded > MAX_WORDS) {
        SetInvalid();
        return false;
    }
    uint32_t count = cWant > cNeeded ? cWant : cNeeded;
    if (count > MAX_WORDS) {
        count = MAX_WORDS;
    }
    if (count == 0) {
        count = 1;
    }

    const uint32_t cCopy = cMag < count ? cMag : count;
    memcpy(_aWords, pMag, cCopy * sizeof(uint32_t));
    memset(_aWords + cCopy, 0, (count - cCopy) * sizeof(uint32_t));
    if (bNegative) {
        // Negation inverts and adds 1; the carry goes on only while a word wraps to 0. {0, 1}
        // becomes {0, 0xFFFFFFFF}, which is -2^32.
        uint32_t carry = 1;
        for (uint32_t i = 0; i < count; i++) {
            uint32_t w = ~_aWords[i] + carry;
            carry = (carry && w == 0) ? 1 : 0;
            _aWords[i] = w;
        }
    }
    _cWords = count;
    _bValid = true;
    Normalize();
    return true;
}

// pMag needs room for _cWords words, though the returned count leaves out leading zeros and is 0
// for zero. The most negative value works as well: 0x80000000 negates to itself and is right when
// read unsigned.
uint32_t CBigNum::GetMagnitude(uint32_t* pMag) const
{
    memcpy(pMag, _aWords, _cWords * sizeof(uint32_t));
    if (IsNegative()) {
        uint32_t carry = 1;
        for (uint32_t i = 0; i < _cWords; i++) {
            uint32_t w = ~pMag[i] + carry;
            carry = (carry && w == 0) ? 1 : 0;
            pMag[i] = w;
        }
    }
    uint32_t n = _cWords;
    while (n > 0 && pMag[n - 1] == 0) {
        n--;
    }
    return n;
}

// The stored width decides, not the value: redundant sign words count against cCapacity and are
// copied too.
bool CBigNum::Export(uint32_t* pOut, uint32_t cCapacity) const
{
    if (!_bValid || pOut == NULL || _cWords > cCapacity) {
        return false;
    }
    memcpy(pOut, _aWords, _cWords * sizeof(uint32_t));
    return true;
}

// Widening repeats the sign and keeps the value. Narrowing drops the upper words, which can change
// value and sign: {0x80000000, 0} cut to one word becomes -2^31.
bool CBigNum::Resize(uint32_t cWords)
{
    if (!_bValid || cWords < 1 || cWords > MAX_WORDS) {
        return false;
    }
    const uint32_t sign = IsNegative() ? 0xFFFFFFFFu : 0u;
    for (uint32_t i = _cWords; i < cWords; i++) {
        _aWords[i] = sign;
    }
    _cWords = cWords;
    Normalize();
    return true;
}

int CBigNum::Compare(const CBigNum& other) const
{
    if (_nBits != other._nBits) {
        return _nBits < other._nBits ? -1 : 1;
    }
    // Equal _nBits means equal signs, so unsigned comparison from the top word down also orders
    // negatives: -5 is 0xFFFFFFFB, above -6 at 0xFFFFFFFA.
    uint32_t n = _cWords > other._cWords ? _cWords : other._cWords;
    while (n-- > 0) {
        uint32_t a = Word(n), b = other.Word(n);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    return 0;
}

bool CBigNum::TestBit(uint32_t iBit) const
{
    return ((Word(iBit / 32) >> (iBit % 32)) & 1) != 0;
}

bool CBigNum::Negate()
{
    if (!_bValid) {
        return false;
    }
    // The most negative number of a width has no positive counterpart in that width.
    if (_aWords[_cWords - 1] == 0x80000000u) {
        bool bLowZero = true;
        for (uint32_t i = 0; bLowZero && i + 1 < _cWords; i++) {
            bLowZero = _aWords[i] == 0;
        }
        if (bLowZero) {
            if (_cWords == MAX_WORDS) {
                SetInvalid();
                return false;
            }
            // With the extra sign word {0x80000000} becomes {0x80000000, 0xFFFFFFFF}, which the
            // loop below turns into {0x80000000, 0}, +2^31.
            _aWords[_cWords++] = 0xFFFFFFFFu;
        }
    }
    uint32_t carry = 1;
    for (uint32_t i = 0; i < _cWords; i++) {
        uint32_t w = ~_aWords[i] + carry;
        carry = (carry && w == 0) ? 1 : 0;
        _aWords[i] = w;
    }
    Normalize();
    return true;
}

bool CBigNum::ShiftLeftBit()
{
    if (!_bValid) {
        return false;
    }
    const uint32_t top = _aWords[_cWords - 1];
    // Tests whether the top two bits differ. 0x40000000 does, and grows to {0x80000000, 0} instead
    // of turning negative.
    if (((top ^ (top << 1)) & 0x80000000u) != 0) {
        // The bit below the sign would become the sign: make room for it.
        if (_cWords == MAX_WORDS) {
            SetInvalid();
            return false;
        }
        _aWords[_cWords] = IsNegative() ? 0xFFFFFFFFu : 0u;
        _cWords++;
    }
    uint32_t carry = 0;
    for (uint32_t i = 0; i < _cWords; i++) {
        uint32_t w = _aWords[i];
        _aWords[i] = (w << 1) | carry;
        carry = w >> 31;
    }
    Normalize();
    return true;
}

bool CBigNum::ShiftLeftWords(uint32_t cWords)
{
    if (!_bValid) {
        return false;
    }
    if (cWords == 0 || _nBits == 0) {
        return true;
    }
    // Testing cWords alone first keeps the unsigned sum from wrapping round to a small number.
    if (cWords > MAX_WORDS || _cWords + cWords > MAX_WORDS) {
        // Words that only repeat the sign can go before the value moves up.
        uint32_t cSig = SignificantWords();
        if (cWords > MAX_WORDS || cSig + cWords > MAX_WORDS) {
            SetInvalid();
            return false;
        }
        _cWords = cSig;
    }
    // The ranges can overlap, hence memmove, and it must come before the low words are cleared.
    // {5} moved by 2 becomes {0, 0, 5}.
    memmove(_aWords + cWords, _aWords, _cWords * sizeof(uint32_t));
    memset(_aWords, 0, cWords * sizeof(uint32_t));
    _cWords += cWords;
    Normalize();
    return true;
}

bool CBigNum::Add(CBigNum* pResult, const CBigNum& a, const CBigNum& b)
{
    if (pResult == NULL) {
        return false;
    }
    if (!a._bValid || !b._bValid) {
        pResult->SetInvalid();
        return false;
    }
    uint32_t sa = a.SignificantWords(), sb = b.SignificantWords();
    // The extra word always has room for the sum's sign, so the carry left after the loop can be
    // dropped: 0x7FFFFFFF + 1 gives {0x80000000, 0}.
    uint32_t n = (sa > sb ? sa : sb) + 1;  // at most 68

    // Summing into a local array lets pResult be a or b.
    uint32_t sum[MAX_WORDS + 1];
    uint64_t carry = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint64_t t = (uint64_t)a.Word(i) + b.Word(i) + carry;
        sum[i] = (uint32_t)t;
        carry = t >> 32;
    }
    if (n > MAX_WORDS) {
        // Fits only when the word on top merely repeats the sign of the one below.
        uint32_t sign = (sum[MAX_WORDS - 1] & 0x80000000u) ? 0xFFFFFFFFu : 0u;
        if (sum[MAX_WORDS] != sign) {
            pResult->SetInvalid();
            return false;
        }
        n = MAX_WORDS;
    }
    memcpy(pResult->_aWords, sum, n * sizeof(uint32_t));
    pResult->_cWords = n;
    pResult->_bValid = true;
    pResult->Normalize();
    return true;
}

// Computes a + (-b) on a copy, so b stays intact unless it is also pResult. An invalid b fails in
// Negate, an invalid a in Add; either way the result is marked invalid.
bool CBigNum::Subtract(CBigNum* pResult, const CBigNum& a, const CBigNum& b)
{
    if (pResult == NULL) {
        return false;
    }
    CBigNum minusB(b);
    if (!minusB.Negate()) {
        pResult->SetInvalid();
        return false;
    }
    return Add(pResult, a, minusB);
}
