// CBigNum, powmod and pow2mod against GMP on many random values (host only: GMP is a test-only
// dependency). Word arrays are read as two's-complement numbers on both sides.
#include <gtest/gtest.h>

#include <gmp.h>

#include <string.h>
#include <random>

#include "bignum.h"
#include "bignum_impl.h"
#include "bignum_test_util.h"

namespace {

// Gives CBigNum, powmod and pow2mod the same random words as GMP and requires equal values and,
// where a result may not fit, equal success. FromWords and FromBigNum bring both sides into GMP
// numbers, while Fits67 and ExpectedBitCount predict what CBigNum must accept and report. Each
// test seeds its own Random with a constant, so a failing case comes back on the next run. Mpz
// ties a GMP number to its scope, which frees it even when a failed ASSERT leaves the test early.
class Mpz {
public:
    Mpz() { mpz_init(v); }
    ~Mpz() { mpz_clear(v); }
    // An mpz_t points to its own heap memory; a member-wise copy would have it freed twice.
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    mpz_t v;
};

// Two's-complement words to GMP.
void FromWords(mpz_t out, const uint32_t* w, uint32_t n)
{
    mpz_import(out, n, -1, sizeof(uint32_t), 0, 0, w);
    // mpz_import reads the words as unsigned, so a set top bit means the value is 2^(32n) too
    // high. One word 0xFFFFFFFB arrives as 4294967291, and taking off 2^32 gives -5. The n > 0
    // test keeps the index valid for an empty array, which stays 0.
    if (n > 0 && (w[n - 1] & 0x80000000u)) {
        Mpz wrap;
        mpz_ui_pow_ui(wrap.v, 2, 32 * n);
        mpz_sub(out, out, wrap.v);
    }
}

// The result goes through out because ASSERT macros need a function returning void. A failed one
// leaves only this helper: the test is marked as failed, but the caller runs on.
void FromBigNum(mpz_t out, const CBigNum& b)
{
    uint32_t w[CBigNum::MAX_WORDS];
    ASSERT_TRUE(b.Export(w, CBigNum::MAX_WORDS));
    FromWords(out, w, b.WordCount());
}

// Does a value fit into 67 two's-complement words?
bool Fits67(const mpz_t v)
{
    Mpz limit;
    // 67 * 32 - 1 = 2143, so the range is -2^2143 to 2^2143 - 1. The upper limit itself is outside
    // and the lower one inside, hence >= in both comparisons.
    mpz_ui_pow_ui(limit.v, 2, 67 * 32 - 1);
    if (mpz_cmp(v, limit.v) >= 0) {
        return false;
    }
    mpz_neg(limit.v, limit.v);
    return mpz_cmp(v, limit.v) >= 0;
}

// A positive value counts its bits; a negative one gives minus the bits of -v - 1, minus 1. For -4
// that is 3, two bits, so -3; for -5 it is 4, three bits, so -4. -1 leaves 0, for which
// mpz_sizeinbase would report 1 bit, so it is handled apart.
int32_t ExpectedBitCount(const mpz_t v)
{
    if (mpz_sgn(v) >= 0) {
        return mpz_sgn(v) == 0 ? 0 : (int32_t)mpz_sizeinbase(v, 2);
    }
    Mpz c;
    mpz_com(c.v, v);  // one's complement of a negative value is -v - 1 >= 0
    return mpz_sgn(c.v) == 0 ? -1 : -(int32_t)mpz_sizeinbase(c.v, 2) - 1;
}

std::string Str(const mpz_t v)
{
    char* s = mpz_get_str(nullptr, 16, v);
    std::string out(s);
    void (*freeFunc)(void*, size_t);
    // With a null buffer mpz_get_str allocates through GMP's own allocator, so the string has to
    // go back through GMP's free function, with its size including the final zero.
    mp_get_memory_functions(nullptr, nullptr, &freeFunc);
    freeFunc(s, strlen(s) + 1);
    return out;
}

class Random {
public:
    explicit Random(uint32_t seed) : _gen(seed) {}
    // n must not be 0, as it is the divisor.
    uint32_t Below(uint32_t n) { return (uint32_t)(_gen() % n); }
    // Random words with runs of the values that break carries and signs.
    std::vector<uint32_t> Words(uint32_t n)
    {
        static const uint32_t special[] = {0, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 1};
        std::vector<uint32_t> w(n);
        bool patterned = Below(4) == 0;
        for (uint32_t& x : w) {
            // About one array in four is patterned, and in it about half the words come from the
            // special list.
            x = patterned && Below(2) ? special[Below(5)] : (uint32_t)_gen();
        }
        return w;
    }
    std::vector<uint32_t> NonNegative(uint32_t n)
    {
        std::vector<uint32_t> w = Words(n);
        // Clearing the top bit of the highest word keeps the value from reading as negative; n
        // must be at least 1.
        w[n - 1] &= 0x7FFFFFFFu;
        return w;
    }

private:
    std::mt19937 _gen;
};

TEST(BigNumGmp, AddSubtractMultiplyAgainstGmp)
{
    Random rnd(20260104);
    for (int iter = 0; iter < 3000; iter++) {
        std::vector<uint32_t> wa = rnd.Words(1 + rnd.Below(67));
        // Two iterations in three hold b to 34 words, so that more products fit into 67 words; the
        // third lets it grow and overflow more often.
        std::vector<uint32_t> wb = rnd.Words(1 + rnd.Below(iter % 3 == 0 ? 67 : 34));
        CBigNum a(wa.data(), (uint32_t)wa.size()), b(wb.data(), (uint32_t)wb.size());
        Mpz ga, gb, expected, got;
        FromWords(ga.v, wa.data(), (uint32_t)wa.size());
        FromWords(gb.v, wb.data(), (uint32_t)wb.size());
        ASSERT_EQ(ExpectedBitCount(ga.v), a.BitCount()) << Str(ga.v);

        struct {
            const char* name;
            bool (*op)(CBigNum*, const CBigNum&, const CBigNum&);
            void (*ref)(mpz_ptr, mpz_srcptr, mpz_srcptr);
        } ops[] = {{"add", CBigNum::Add, mpz_add}, {"sub", CBigNum::Subtract, mpz_sub}, {"mul", CBigNum::Multiply, mpz_mul}};
        for (const auto& op : ops) {
            CBigNum r;
            bool ok = op.op(&r, a, b);
            op.ref(expected.v, ga.v, gb.v);
            SCOPED_TRACE(std::string(op.name) + " " + Str(ga.v) + " " + Str(gb.v));
            // Success has to match the range exactly: refusing a value that fits is as wrong as
            // accepting one that doesn't.
            ASSERT_EQ(Fits67(expected.v), ok);
            if (!ok) {
                ASSERT_FALSE(r.IsValid());
                continue;
            }
            FromBigNum(got.v, r);
            ASSERT_EQ(0, mpz_cmp(expected.v, got.v));
            ASSERT_EQ(ExpectedBitCount(expected.v), r.BitCount());
            // A result may carry more words than its value needs, but not fewer.
            ASSERT_GE(r.WordCount(), r.SignificantWords());
        }

        // The same through aliased results.
        CBigNum r(a);
        // The multiplication is last in ops, so expected still holds the product of a and b here.
        // Reordering the table would break this check.
        ASSERT_EQ(Fits67(expected.v), CBigNum::Multiply(&r, r, b));
    }
}

TEST(BigNumGmp, MultiplyShapesOfKaratsuba)
{
    // Balanced and lopsided operands, full words and top bits set: every split of the recursion.
    Random rnd(7);
    // la takes each length up to 33 and then goes on in steps of 11, to 44 and 55. As la + lb
    // stays within 66 words and both operands are non-negative, each product fits and Multiply
    // must succeed.
    for (uint32_t la = 1; la <= 66; la += (la < 33 ? 1 : 11)) {
        for (uint32_t lb = 1; la + lb <= 66 && lb <= 33; lb++) {
            std::vector<uint32_t> wa = rnd.NonNegative(la), wb = rnd.NonNegative(lb);
            if (rnd.Below(3) == 0) {
                // Bit 30 is the highest one below the sign bit, so the operand uses its full
                // length and stays positive.
                wa[la - 1] |= 0x40000000u;
            }
            CBigNum a(wa.data(), la), b(wb.data(), lb), r;
            ASSERT_TRUE(CBigNum::Multiply(&r, a, b));
            Mpz ga, gb, expected, got;
            FromWords(ga.v, wa.data(), la);
            FromWords(gb.v, wb.data(), lb);
            mpz_mul(expected.v, ga.v, gb.v);
            FromBigNum(got.v, r);
            ASSERT_EQ(0, mpz_cmp(expected.v, got.v)) << la << "x" << lb;
        }
    }
}

TEST(BigNumGmp, DivideAgainstGmp)
{
    Random rnd(99);
    for (int iter = 0; iter < 3000; iter++) {
        uint32_t ln = 1 + rnd.Below(67);
        // Odd iterations keep the divisor array no longer than the dividend's; even ones also let
        // it be longer, where the quotient is often 0.
        uint32_t lm = 1 + rnd.Below(iter % 2 ? ln : 67);
        std::vector<uint32_t> wn = rnd.Words(ln), wm = rnd.Words(lm);
        CBigNum n(wn.data(), ln), m(wm.data(), lm), q, r;
        Mpz gn, gm, eq, er, got;
        FromWords(gn.v, wn.data(), ln);
        FromWords(gm.v, wm.data(), lm);
        SCOPED_TRACE(Str(gn.v) + " / " + Str(gm.v));
        // Must come before mpz_tdiv_qr, since GMP aborts the program on a zero divisor.
        if (mpz_sgn(gm.v) == 0) {
            ASSERT_FALSE(CBigNum::Divide(&q, &r, n, m));
            continue;
        }
        mpz_tdiv_qr(eq.v, er.v, gn.v, gm.v);
        ASSERT_EQ(Fits67(eq.v), CBigNum::Divide(&q, &r, n, m));
        if (!Fits67(eq.v)) {
            continue;  // only -2^2143 / -1
        }
        FromBigNum(got.v, q);
        ASSERT_EQ(0, mpz_cmp(eq.v, got.v));
        FromBigNum(got.v, r);
        ASSERT_EQ(0, mpz_cmp(er.v, got.v));
        // Remainders of a divisor above 32 bits have its significant word count.
        size_t bitsM = mpz_sizeinbase(gm.v, 2);
        // The extra word leaves room for the sign bit: a 33-bit divisor gives 33 / 32 + 1 = 2
        // words, a 64-bit one 3.
        if (mpz_sgn(gm.v) > 0 && mpz_sgn(gn.v) >= 0 && bitsM > 32) {
            ASSERT_EQ(bitsM / 32 + 1, r.WordCount());
        }
    }
}

TEST(BigNumGmp, PowmodWithTheOakleyPrimeAnd96BitExponents)
{
    Random rnd(1024);
    std::vector<uint32_t> p = WordsFromHex(kOakley1024Hex, 33);
    Mpz gp;
    FromWords(gp.v, p.data(), 33);
    for (int iter = 0; iter < 60; iter++) {
        std::vector<uint32_t> x = rnd.Words(4);
        x[3] = 0;  // the handshake's private exponent: three random words under a zero word
        // Bases below p, above p (up to 67 words) and small.
        uint32_t lb = iter % 3 == 0 ? 34 + rnd.Below(34) : (iter % 3 == 1 ? 33 : 1 + rnd.Below(3));
        std::vector<uint32_t> base = rnd.NonNegative(lb);
        if (lb == 33) {
            // With word 32 cleared the base stays below 2^1024 and can't read as negative.
            base[32] = 0;
        }
        uint32_t r[33] = {0};
        ASSERT_TRUE(powmod(r, 33, base.data(), lb, x.data(), 4, p.data(), 33));
        Mpz gb, gx, expected, got;
        FromWords(gb.v, base.data(), lb);
        FromWords(gx.v, x.data(), 4);
        mpz_powm(expected.v, gb.v, gx.v, gp.v);
        FromWords(got.v, r, 33);
        ASSERT_EQ(0, mpz_cmp(expected.v, got.v)) << Str(gb.v) << " ^ " << Str(gx.v);
        // The modulus has 1024 bits, so any remainder fits into words 0 to 31 and word 32 only
        // carries the sign.
        ASSERT_EQ(0u, r[32]);

        uint32_t a[33] = {0};
        ASSERT_TRUE(pow2mod(a, 33, x.data(), 4, p.data(), 33));
        Mpz two;
        mpz_set_ui(two.v, 2);
        mpz_powm(expected.v, two.v, gx.v, gp.v);
        FromWords(got.v, a, 33);
        ASSERT_EQ(0, mpz_cmp(expected.v, got.v));
    }
}

TEST(BigNumGmp, ModPowRandomModuli)
{
    Random rnd(4242);
    for (int iter = 0; iter < 400; iter++) {
        // Moduli of one word (with and without the top bit) up to 67 words, even and odd.
        uint32_t lm = iter % 4 == 0 ? 1 : 1 + rnd.Below(iter % 4 == 1 ? 67 : 34);
        std::vector<uint32_t> wm = rnd.NonNegative(lm);
        if (lm == 1 && rnd.Below(2)) {
            // The added zero word keeps a modulus from 2^31 to 2^32 - 1 positive. lm has to
            // follow, because m and gm are built from it.
            wm.push_back(0);
            wm[0] |= 0x80000000u;
            lm = 2;
        }
        std::vector<uint32_t> wb = rnd.NonNegative(1 + rnd.Below(67));
        // Long moduli get exponents of at most 64 bits instead of 128, which limits the work where
        // each multiplication is largest.
        std::vector<uint32_t> we = rnd.Words(1 + rnd.Below(lm > 40 ? 2 : 4));
        CBigNum b(wb.data(), (uint32_t)wb.size()), e(we.data(), (uint32_t)we.size()), m(wm.data(), lm), r;
        Mpz gb, ge, gm, expected, got;
        FromWords(gb.v, wb.data(), (uint32_t)wb.size());
        FromWords(ge.v, we.data(), (uint32_t)we.size());
        FromWords(gm.v, wm.data(), lm);
        SCOPED_TRACE(Str(gb.v) + " ^ " + Str(ge.v) + " mod " + Str(gm.v));
        if (mpz_sgn(gm.v) == 0) {
            ASSERT_FALSE(CBigNum::ModPow(&r, b, e, m));
            continue;
        }
        ASSERT_TRUE(CBigNum::ModPow(&r, b, e, m));
        // For a negative exponent mpz_powm would look for a modular inverse, whereas ModPow is
        // defined to give 0, so the expected value is set by hand.
        if (mpz_sgn(ge.v) < 0) {
            mpz_set_ui(expected.v, 0);
        } else {
            mpz_powm(expected.v, gb.v, ge.v, gm.v);
        }
        FromBigNum(got.v, r);
        ASSERT_EQ(0, mpz_cmp(expected.v, got.v));
        // The result may not be longer than the modulus with its sign bit, even if the base had 67
        // words.
        ASSERT_LE(r.WordCount(), (uint32_t)(mpz_sizeinbase(gm.v, 2) / 32 + 1));
    }
}

}  // namespace
