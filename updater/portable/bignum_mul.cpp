// Karatsuba multiplication of unsigned word arrays. The split follows CBigNum's rules: the wider
// operand's significant word count d (one more than its length when its top bit is set) is split
// at e = d / 2, the other operand at the same word, and an operand of one word is multiplied into
// the other directly. The step on two two-word operands, where the recursion spends most of its
// calls, is done in 64-bit registers. Everything lives in fixed stack buffers.
#include "bignum_words.h"

#include <string.h>

namespace BigWords {

uint32_t Trim(const uint32_t* a, uint32_t n)
{
    while (n > 0 && a[n - 1] == 0) {
        n--;
    }
    return n;
}

uint32_t BitLength(const uint32_t* a, uint32_t n)
{
    n = Trim(a, n);
    if (n == 0) {
        return 0;
    }
    uint32_t top = a[n - 1];
    uint32_t bits = 0;
    while (top != 0) {
        bits++;
        top >>= 1;
    }
    return 32 * (n - 1) + bits;
}

// r[0..la] = a * w.
static void MultiplyWord(uint32_t* r, const uint32_t* a, uint32_t la, uint32_t w)
{
    uint64_t carry = 0;
    for (uint32_t i = 0; i < la; i++) {
        uint64_t t = (uint64_t)a[i] * w + carry;
        r[i] = (uint32_t)t;
        carry = t >> 32;
    }
    r[la] = (uint32_t)carry;
}

// r[0..max(la, lb)] = a + b.
static uint32_t AddInto(uint32_t* r, const uint32_t* a, uint32_t la, const uint32_t* b, uint32_t lb)
{
    if (la < lb) {
        const uint32_t* t = a;
        a = b;
        b = t;
        uint32_t n = la;
        la = lb;
        lb = n;
    }
    uint64_t carry = 0;
    uint32_t i = 0;
    for (; i < lb; i++) {
        uint64_t t = (uint64_t)a[i] + b[i] + carry;
        r[i] = (uint32_t)t;
        carry = t >> 32;
    }
    for (; i < la; i++) {
        uint64_t t = (uint64_t)a[i] + carry;
        r[i] = (uint32_t)t;
        carry = t >> 32;
    }
    r[la] = (uint32_t)carry;
    return la + 1;
}

// x[0..lx) -= y[0..ly) where x >= y.
static void SubtractInPlace(uint32_t* x, uint32_t lx, const uint32_t* y, uint32_t ly)
{
    uint64_t borrow = 0;
    uint32_t i = 0;
    for (; i < ly; i++) {
        uint64_t t = (uint64_t)x[i] - y[i] - borrow;
        x[i] = (uint32_t)t;
        borrow = t >> 63;
    }
    for (; borrow != 0 && i < lx; i++) {
        uint64_t t = (uint64_t)x[i] - borrow;
        x[i] = (uint32_t)t;
        borrow = t >> 63;
    }
}

// x[0..lx) += y[0..ly); the sum fits in lx words.
static void AddInPlace(uint32_t* x, uint32_t lx, const uint32_t* y, uint32_t ly)
{
    uint64_t carry = 0;
    uint32_t i = 0;
    for (; i < ly; i++) {
        uint64_t t = (uint64_t)x[i] + y[i] + carry;
        x[i] = (uint32_t)t;
        carry = t >> 32;
    }
    for (; carry != 0 && i < lx; i++) {
        uint64_t t = (uint64_t)x[i] + carry;
        x[i] = (uint32_t)t;
        carry = t >> 32;
    }
}

void Multiply(uint32_t* r, const uint32_t* a, uint32_t la, const uint32_t* b, uint32_t lb)
{
    const uint32_t cr = la + lb;
    la = Trim(a, la);
    lb = Trim(b, lb);
    if (la == 0 || lb == 0) {
        memset(r, 0, cr * sizeof(uint32_t));
        return;
    }
    if (la == 1 || lb == 1) {
        if (la == 1) {
            MultiplyWord(r, b, lb, a[0]);
        } else {
            MultiplyWord(r, a, la, b[0]);
        }
        uint32_t used = la + lb;  // one operand is a single word: la + lb = length + 1
        if (used < cr) {
            memset(r + used, 0, (cr - used) * sizeof(uint32_t));
        }
        return;
    }

    if (la == 2 && lb == 2) {
        // The last Karatsuba step on two-word operands, its three products in 64-bit registers.
        const uint64_t q = (uint64_t)a[0] * b[0];
        const uint64_t p = (uint64_t)a[1] * b[1];
        const uint64_t sa = (uint64_t)a[0] + a[1], sb = (uint64_t)b[0] + b[1];
        const uint64_t la0 = (uint32_t)sa, lb0 = (uint32_t)sb;
        // h = sa * sb as hi:lo, sa and sb of at most 33 bits
        uint64_t lo = la0 * lb0;
        uint64_t mid = ((sa >> 32) ? lb0 : 0) + ((sb >> 32) ? la0 : 0);
        uint64_t hi = (mid >> 32) + ((sa >> 32) & (sb >> 32));
        uint64_t t = lo + (mid << 32);
        hi += t < lo;
        lo = t;
        // h -= p + q
        t = lo - p;
        hi -= t > lo;
        lo = t;
        t = lo - q;
        hi -= t > lo;
        lo = t;
        // r = q + h * 2^32 + p * 2^64
        uint64_t w0 = (uint32_t)q;
        uint64_t w1 = (q >> 32) + (uint32_t)lo;
        uint64_t w2 = (uint32_t)p + (lo >> 32) + (w1 >> 32);
        uint64_t w3 = (p >> 32) + hi + (w2 >> 32);
        r[0] = (uint32_t)w0;
        r[1] = (uint32_t)w1;
        r[2] = (uint32_t)w2;
        r[3] = (uint32_t)w3;
        if (cr > 4) {
            memset(r + 4, 0, (cr - 4) * sizeof(uint32_t));
        }
        return;
    }
    uint32_t da = la + (a[la - 1] >> 31);
    uint32_t db = lb + (b[lb - 1] >> 31);
    if (da < db) {
        const uint32_t* t = a;
        a = b;
        b = t;
        uint32_t n = la;
        la = lb;
        lb = n;
        da = db;
    }
    const uint32_t e = da / 2;  // la >= 2, so 1 <= e < la
    const uint32_t laHigh = la - e;
    const uint32_t lbLow = lb < e ? lb : e;
    const uint32_t lbHigh = lb > e ? lb - e : 0;

    // h = (a_high + a_low) * (b_high + b_low)
    uint32_t sumA[MAX_WORDS / 2 + 3];
    uint32_t sumB[MAX_WORDS / 2 + 3];
    uint32_t h[MAX_WORDS + 6];
    uint32_t lsa = AddInto(sumA, a, e, a + e, laHigh);
    uint32_t lsb = AddInto(sumB, b, lbLow, b + e, lbHigh);
    Multiply(h, sumA, lsa, sumB, lsb);
    uint32_t lh = lsa + lsb;

    // q = a_low * b_low into r[0..2e), p = a_high * b_high into r[2e..)
    Multiply(r, a, e, b, lbLow);
    if (lbLow < e) {
        memset(r + e + lbLow, 0, (e - lbLow) * sizeof(uint32_t));
    }
    if (lbHigh > 0) {
        Multiply(r + 2 * e, a + e, laHigh, b + e, lbHigh);
        SubtractInPlace(h, lh, r + 2 * e, laHigh + lbHigh);
    } else {
        memset(r + 2 * e, 0, (la + lb - 2 * e) * sizeof(uint32_t));
    }
    SubtractInPlace(h, lh, r, 2 * e);

    // product = p * 2^(64e) + h * 2^(32e) + q
    AddInPlace(r + e, la + lb - e, h, Trim(h, lh));
    if (la + lb < cr) {
        memset(r + la + lb, 0, (cr - la - lb) * sizeof(uint32_t));
    }
}

}  // namespace BigWords
