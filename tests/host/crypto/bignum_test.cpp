// CBigNum, powmod and pow2mod: definitions, the handshake's edge cases and the refused inputs.
// Known answers come from an independent computation; the random comparison with GMP is in
// bignum_gmp_test.cpp (host only).
#include <gtest/gtest.h>

#include <string.h>

#include "bignum.h"
#include "bignum_impl.h"
#include "bignum_test_util.h"

namespace {

// Pins down how CBigNum stores and reports numbers, then how powmod and pow2mod behave on top of
// it. Numbers are arrays of 32-bit words, lowest first, with the top bit of the last word as the
// sign, and hold at most 67 words. Many checks therefore concern word counts as well as values. A
// refused operation returns false and, where it produces a number, leaves that number invalid.
// Output arrays are often filled with kFill beforehand, so that a word nobody wrote can be told
// from a written zero.
const uint32_t kFill = 0xA5A5A5A5u;

std::vector<uint32_t> Oakley()
{
    // The 1024-bit prime fills 32 words including their top bit; the 33rd word is zero and keeps
    // it positive.
    return WordsFromHex(kOakley1024Hex, 33);
}

TEST(BigNum, BitCountDefinition)
{
    // For a negative value the count is minus the bits of -v - 1, minus 1: -4 gives 3, two bits,
    // so -3, and INT32_MIN gives 2^31 - 1, 31 bits, so -32. Zero has no significant word, yet its
    // word count below is still 1.
    const struct {
        int32_t value;
        int32_t bits;
        uint32_t sigWords;
    } cases[] = {
        {0, 0, 0},   {1, 1, 1},   {2, 2, 1},   {3, 2, 1},          {0x7FFFFFFF, 31, 1},
        {-1, -1, 1}, {-2, -2, 1}, {-3, -3, 1}, {-4, -3, 1},        {-5, -4, 1},
        {INT32_MIN, -32, 1},
    };
    for (const auto& c : cases) {
        CBigNum n(c.value);
        EXPECT_EQ(c.bits, n.BitCount()) << c.value;
        EXPECT_EQ(c.sigWords, n.SignificantWords()) << c.value;
        EXPECT_EQ(1u, n.WordCount());
    }
}

TEST(BigNum, TopBitOfTheTopWordIsTheSign)
{
    const uint32_t one[1] = {0x80000000u};
    CBigNum negative(one, 1);
    EXPECT_TRUE(negative.IsNegative());
    EXPECT_EQ(-32, negative.BitCount());
    EXPECT_EQ(0xFFFFFFFFu, negative.Word(5));  // reading past the count gives the sign

    // The same low word as above, now under a zero word: +2^31 instead of -2^31.
    const uint32_t two[2] = {0x80000000u, 0};
    CBigNum positive(two, 2);
    EXPECT_FALSE(positive.IsNegative());
    EXPECT_EQ(32, positive.BitCount());
    EXPECT_EQ(2u, positive.SignificantWords());  // 2^31 needs a second word for its sign
    EXPECT_EQ(0u, positive.Word(5));
    EXPECT_LT(negative.Compare(positive), 0);

    // A positive value whose top bit is a word's top bit gets one more word than its bits fill.
    const uint32_t big[3] = {0, 0x80000000u, 0};
    EXPECT_EQ(3u, CBigNum(big, 3).SignificantWords());
}

TEST(BigNum, ConstructionCopyAndMove)
{
    // A null array is read as zero in a single word, even with a count of 5, and so is an array of
    // length 0.
    CBigNum empty(nullptr, 5);
    EXPECT_TRUE(empty.IsZero());
    EXPECT_EQ(1u, empty.WordCount());
    const uint32_t w[3] = {7, 0, 0};
    CBigNum zeroLength(w, 0);
    EXPECT_TRUE(zeroLength.IsZero());

    CBigNum padded(w, 3);
    EXPECT_EQ(3u, padded.WordCount());  // normalisation keeps the count
    EXPECT_EQ(3, padded.BitCount());

    CBigNum copy(padded);
    EXPECT_EQ(0, copy.Compare(padded));
    EXPECT_EQ(3u, copy.WordCount());
    // The cast does what std::move does. The source must end up as a valid one-word zero, not as a
    // leftover of the old value.
    CBigNum moved(static_cast<CBigNum&&>(copy));
    EXPECT_EQ(0, moved.Compare(padded));
    EXPECT_TRUE(copy.IsZero());
    EXPECT_EQ(1u, copy.WordCount());

    // One word more than the 67 a number can hold.
    std::vector<uint32_t> tooLong(68, 1);
    CBigNum refused(tooLong.data(), 68);
    EXPECT_FALSE(refused.IsValid());
    uint32_t out[68];
    // The array is large enough for 68 words, so the refusal comes from the invalid state and not
    // from the capacity.
    EXPECT_FALSE(refused.Export(out, 68));
}

TEST(BigNum, ExportChecksCapacityAndLeavesTheRest)
{
    const uint32_t w[3] = {1, 2, 0};
    CBigNum n(w, 3);
    uint32_t out[5] = {kFill, kFill, kFill, kFill, kFill};
    // The value needs only two words, but Export goes by the word count, which is 3, and must
    // write nothing when it refuses.
    EXPECT_FALSE(n.Export(out, 2));
    EXPECT_EQ(kFill, out[0]);
    EXPECT_TRUE(n.Export(out, 5));
    EXPECT_EQ(1u, out[0]);
    EXPECT_EQ(2u, out[1]);
    EXPECT_EQ(0u, out[2]);
    // Words beyond the count are left alone, not zeroed; a caller with a larger array has to clear
    // it first.
    EXPECT_EQ(kFill, out[3]);
    EXPECT_FALSE(n.Export(nullptr, 5));
}

TEST(BigNum, ResizeExtendsTheSign)
{
    CBigNum n(-5);
    ASSERT_TRUE(n.Resize(3));
    EXPECT_EQ(3u, n.WordCount());
    // -5 is the single word 0xFFFFFFFB, and the added words are copies of its sign, so the value
    // stays -5.
    EXPECT_EQ(0xFFFFFFFFu, n.Word(2));
    EXPECT_EQ(0, n.Compare(CBigNum(-5)));
    // Sizes from 1 to 67 are valid. A refused resize leaves the number as it was, which the count
    // of 3 below confirms.
    EXPECT_FALSE(n.Resize(0));
    EXPECT_FALSE(n.Resize(68));
    EXPECT_EQ(3u, n.WordCount());
}

TEST(BigNum, CompareAndTestBit)
{
    // Each value meets each other one in both orders, and itself. Compare has to return exactly
    // -1, 0 or 1, not just a number of the right sign.
    const int32_t ordered[] = {INT32_MIN, -70000, -4, -3, -2, -1, 0, 1, 2, 3, 4, 65536, INT32_MAX};
    for (int32_t a : ordered) {
        for (int32_t b : ordered) {
            int expected = a < b ? -1 : (a > b ? 1 : 0);
            EXPECT_EQ(expected, CBigNum(a).Compare(CBigNum(b))) << a << " vs " << b;
        }
    }
    // 0x105 has bits 0, 2 and 8 set. A bit far above the stored words reads as the sign: 0 here, 1
    // for -1.
    CBigNum n(0x00000105);
    EXPECT_TRUE(n.TestBit(0));
    EXPECT_FALSE(n.TestBit(1));
    EXPECT_TRUE(n.TestBit(8));
    EXPECT_FALSE(n.TestBit(1000));
    EXPECT_TRUE(CBigNum(-1).TestBit(1000));
}

TEST(BigNum, NegateAndShiftsGrowWhenNeeded)
{
    // -2^31 fits into one word but +2^31 doesn't, so negating it has to add a word.
    CBigNum most(INT32_MIN);
    ASSERT_TRUE(most.Negate());
    EXPECT_EQ(2u, most.WordCount());
    EXPECT_EQ(32, most.BitCount());

    CBigNum n(0x40000000);
    ASSERT_TRUE(n.ShiftLeftBit());  // 2^31 must not turn negative
    EXPECT_FALSE(n.IsNegative());
    EXPECT_EQ(2u, n.WordCount());
    EXPECT_EQ(32, n.BitCount());

    // Doubled, this is -0x80000002, just below the one-word minimum of -2^31, so negative values
    // have to grow too.
    CBigNum m(-0x40000001);
    ASSERT_TRUE(m.ShiftLeftBit());
    EXPECT_TRUE(m.IsNegative());
    EXPECT_EQ(2u, m.WordCount());

    CBigNum w(3);
    // Multiplies by 2^64: the 3 moves to word 2 and zeroes fill the words below.
    ASSERT_TRUE(w.ShiftLeftWords(2));
    EXPECT_EQ(3u, w.WordCount());
    EXPECT_EQ(3u, w.Word(2));
    EXPECT_EQ(0u, w.Word(0));
}

TEST(BigNum, ResultsPast67WordsAreRefused)
{
    std::vector<uint32_t> words(67, 0xFFFFFFFFu);
    words[66] = 0x7FFFFFFFu;  // the largest positive 67-word value
    CBigNum max(words.data(), 67);

    CBigNum sum;
    EXPECT_FALSE(CBigNum::Add(&sum, max, CBigNum(1)));
    EXPECT_FALSE(sum.IsValid());
    EXPECT_TRUE(CBigNum::Add(&sum, max, CBigNum(-1)));  // fits: the word count stays 67
    EXPECT_EQ(67u, sum.WordCount());

    CBigNum shifted(max);
    EXPECT_FALSE(shifted.ShiftLeftBit());
    EXPECT_FALSE(shifted.IsValid());
    CBigNum moved(max);
    EXPECT_FALSE(moved.ShiftLeftWords(1));
    CBigNum small(5);
    // One word moved up by 67 would need 68; moved up by 66, as below, it just fits.
    EXPECT_FALSE(small.ShiftLeftWords(67));
    CBigNum fits(5);
    EXPECT_TRUE(fits.ShiftLeftWords(66));
    EXPECT_EQ(67u, fits.WordCount());

    CBigNum product;
    // product has to stay invalid from here on, because the last checks of this test use it as an
    // operand.
    EXPECT_FALSE(CBigNum::Multiply(&product, max, CBigNum(2)));
    EXPECT_FALSE(product.IsValid());

    std::vector<uint32_t> minWords(67, 0);
    // The smallest 67-word value, -2^2143. Its negation is one above the largest positive value,
    // so there is no word left to grow into.
    minWords[66] = 0x80000000u;
    CBigNum min(minWords.data(), 67);
    EXPECT_FALSE(min.Negate());

    // An invalid operand makes every later result invalid.
    CBigNum later;
    // The invalid operand is tried on the left here and on the right in the next line.
    EXPECT_FALSE(CBigNum::Add(&later, product, CBigNum(1)));
    EXPECT_FALSE(CBigNum::Multiply(&later, CBigNum(1), product));
    uint32_t out[67];
    EXPECT_FALSE(later.Export(out, 67));
}

TEST(BigNum, ZeroDivisorIsRefused)
{
    // Both start as valid numbers, so their invalid state afterwards must come from the refused
    // division.
    CBigNum q(9), r(9);
    EXPECT_FALSE(CBigNum::Divide(&q, &r, CBigNum(100), CBigNum(0)));
    EXPECT_FALSE(q.IsValid());
    EXPECT_FALSE(r.IsValid());
    CBigNum p;
    EXPECT_FALSE(CBigNum::ModPow(&p, CBigNum(3), CBigNum(5), CBigNum(0)));
    // ModPow refuses negative moduli as well as zero, while Divide accepts negative divisors, as
    // the next test shows.
    EXPECT_FALSE(CBigNum::ModPow(&p, CBigNum(3), CBigNum(5), CBigNum(-7)));
}

TEST(BigNum, DivisionSizesAndSigns)
{
    // Truncating division, as in C.
    const int32_t ns[] = {0, 1, 7, -7, 100, -100, INT32_MAX, INT32_MIN};
    const int32_t ms[] = {1, -1, 3, -3, 7, 101, INT32_MIN};
    for (int32_t n : ns) {
        for (int32_t m : ms) {
            CBigNum q, r;
            ASSERT_TRUE(CBigNum::Divide(&q, &r, CBigNum(n), CBigNum(m)));
            // 64 bits are needed because INT32_MIN / -1 is 2^31, which overflows int32_t. The
            // remainder takes the sign of the dividend: -100 % 7 is -2.
            int64_t eq = (int64_t)n / m, er = (int64_t)n % m;
            // The high half holds the sign, so a quotient of -1 becomes two words of 0xFFFFFFFF
            // and still compares equal to a one-word -1.
            const uint32_t qw[2] = {(uint32_t)eq, (uint32_t)((uint64_t)eq >> 32)};
            CBigNum expectQ(qw, 2), expectR((int32_t)er);
            EXPECT_EQ(0, q.Compare(expectQ)) << n << " / " << m;
            EXPECT_EQ(0, r.Compare(expectR)) << n << " % " << m;
        }
    }
    // A remainder below a 1024-bit divisor keeps the divisor's 33 words, even when the dividend
    // was already smaller and no subtraction happened.
    std::vector<uint32_t> p = Oakley();
    CBigNum mod(p.data(), 33);
    CBigNum q, r;
    ASSERT_TRUE(CBigNum::Divide(&q, &r, CBigNum(5), mod));
    EXPECT_EQ(33u, r.WordCount());
    EXPECT_EQ(0, r.Compare(CBigNum(5)));
    EXPECT_TRUE(q.IsZero());

    // A one-word divisor leaves one word, or two for a remainder with its top bit set.
    const uint32_t big[2] = {0x80000001u, 0};
    // The divisor is 2^31 + 1. This dividend is smaller, comes back whole and fits into 31 bits,
    // hence one word. The quotient may be null when it isn't wanted.
    ASSERT_TRUE(CBigNum::Divide(nullptr, &r, CBigNum(0x7FFFFFF0), CBigNum(big, 2)));
    EXPECT_EQ(1u, r.WordCount());
    const uint32_t n3[2] = {0x80000000u, 0};
    // The remainder is 2^31 itself, whose top bit needs a zero word above it.
    ASSERT_TRUE(CBigNum::Divide(nullptr, &r, CBigNum(n3, 2), CBigNum(big, 2)));
    EXPECT_EQ(2u, r.WordCount());
}

TEST(Powmod, Pow2modExponentZeroWritesOneWord)
{
    std::vector<uint32_t> p = Oakley();
    uint32_t result[33];
    for (uint32_t& w : result) {
        w = kFill;
    }
    const uint32_t x[4] = {0, 0, 0, 0};
    // An exponent of 0 gives 1 in a single word, without padding to the modulus's length. A caller
    // that reads all 33 words has to clear the array beforehand.
    ASSERT_TRUE(pow2mod(result, 33, x, 4, p.data(), 33));
    EXPECT_EQ(1u, result[0]);
    for (int i = 1; i < 33; i++) {
        EXPECT_EQ(kFill, result[i]) << i;
    }
}

TEST(Powmod, Capacity32FailsAndWritesNothing)
{
    std::vector<uint32_t> p = Oakley();
    const uint32_t x[4] = {0x12345678, 0x9ABCDEF0, 0x0FEDCBA9, 0};
    uint32_t result[33];
    for (uint32_t& w : result) {
        w = kFill;
    }
    // The remainder would fit into 32 words, but the result also carries the sign word of the
    // modulus, so it takes a capacity of 33.
    EXPECT_FALSE(pow2mod(result, 32, x, 4, p.data(), 33));
    for (uint32_t w : result) {
        EXPECT_EQ(kFill, w);
    }
    // The same call with one more word of room succeeds, so the capacity was the only reason for
    // the refusal.
    ASSERT_TRUE(pow2mod(result, 33, x, 4, p.data(), 33));
    EXPECT_EQ(0u, result[32]);
}

TEST(Powmod, HandshakeKnownAnswers)
{
    // Computed independently: A = 2^x mod p, B = 2^y mod p, Z = B^x mod p = A^y mod p.
    const char* aHex =
        "636809E832833B44C7A5C0346862A515F397BFAAB4EAC220C092AB233D0708A8E059CC95AFC453144B9C90C223D0E525"
        "D3AF31DC033D65C1FF23564B9D4A4B51BA8FAD46AD48DC69F1D32E0AF4121BA833C4BA44B891020E1157B809002DFA9B"
        "311AF5E7860CAE2661EFD311D2CA7FB0A0E03B8F1B635EF141F6FBA4810304DA";
    const char* bHex =
        "D9B51F54850505638ED49C532F3AD5FD42EF6AA68C688095BEA15B721D8EFD3E6B138DE2D33001EB1D68750B9614462F"
        "C4A6D4715BE4F06785C2BA1892E9A2B55EC1994A91A03715E252BB50E61E4B7EF368B8CBBB065A97A1836E816EC7080A"
        "2B83B6E2B214FED02A01A9697A25D23CBF6275AB1FAA060F2118D8C4A0E180E7";
    const char* zHex =
        "81459EC5A928CF91B81C0A8F7EDA32FBF5C4D3F520A80028E242C280AB83E338AC4C1E2B598DA25CA44B80732B0E6892"
        "0F3F4146175DFC77D94B229FD0C078C4EC749D85CB613A83C07D12B1CCD074BE51E120DCF98E2A4905832CA74FD8756B"
        "6143443229578578E1D777D7A79CB0109748476B87662C34F8B09424A71483AA";
    std::vector<uint32_t> p = Oakley();
    // The third word has its top bit set; without the zero word above it the exponent would read
    // as negative.
    const uint32_t x[4] = {0x89ABCDEF, 0x01234567, 0x89ABCDEF, 0};
    const uint32_t y[4] = {0x8796A5B4, 0x4B5A6978, 0x0F1E2D3C, 0};

    uint32_t a[33] = {0}, b[33] = {0}, z[33] = {0}, z2[33] = {0};
    ASSERT_TRUE(pow2mod(a, 33, x, 4, p.data(), 33));
    ASSERT_TRUE(pow2mod(b, 33, y, 4, p.data(), 33));
    EXPECT_EQ(WordsFromHex(aHex, 33), std::vector<uint32_t>(a, a + 33));
    EXPECT_EQ(WordsFromHex(bHex, 33), std::vector<uint32_t>(b, b + 33));
    // The outputs of pow2mod serve directly as bases: their 33rd word is zero, so they read as
    // positive.
    ASSERT_TRUE(powmod(z, 33, b, 33, x, 4, p.data(), 33));
    ASSERT_TRUE(powmod(z2, 33, a, 33, y, 4, p.data(), 33));
    EXPECT_EQ(WordsFromHex(zHex, 33), std::vector<uint32_t>(z, z + 33));
    // Both sides reach 2^(x * y) mod p, each from the other's public value and its own exponent.
    EXPECT_EQ(std::vector<uint32_t>(z, z + 33), std::vector<uint32_t>(z2, z2 + 33));
}

TEST(Powmod, FermatForTheOakleyPrime)
{
    // a^(p-1) = 1 for the prime p: 1024 squarings through every path of the reduction.
    std::vector<uint32_t> p = Oakley();
    std::vector<uint32_t> pm1 = p;
    // p is odd, so taking 1 from the lowest word never borrows from the next.
    pm1[0] -= 1;
    for (uint32_t a : {2u, 3u, 0xFFFFFFFFu}) {
        // The zero word keeps the base 0xFFFFFFFF from reading as -1.
        const uint32_t base[2] = {a, 0};
        uint32_t r[33];
        // Filled with kFill, so that the zeroes expected in words 1 to 32 must have been written
        // by powmod.
        for (uint32_t& w : r) {
            w = kFill;
        }
        ASSERT_TRUE(powmod(r, 33, base, 2, pm1.data(), 33, p.data(), 33));
        EXPECT_EQ(1u, r[0]);
        for (int i = 1; i < 33; i++) {
            EXPECT_EQ(0u, r[i]);
        }
    }
}

TEST(Powmod, SmallResultsStillExportInto33Words)
{
    // p - 1 to the power 1 is a single multiplication by 1 with no real division after it; the
    // result still has the modulus's 33 words, not one more.
    std::vector<uint32_t> p = Oakley();
    std::vector<uint32_t> pm1 = p;
    pm1[0] -= 1;
    const uint32_t one[1] = {1};
    const uint32_t two[1] = {2};
    uint32_t r[33] = {0};
    ASSERT_TRUE(powmod(r, 33, pm1.data(), 33, one, 1, p.data(), 33));
    EXPECT_EQ(pm1, std::vector<uint32_t>(r, r + 33));
    // p - 1 is -1 modulo p, so its square is 1.
    ASSERT_TRUE(powmod(r, 33, pm1.data(), 33, two, 1, p.data(), 33));  // (p-1)^2 = 1
    EXPECT_EQ(1u, r[0]);
    EXPECT_EQ(0u, r[1]);
    uint32_t small[33];
    for (uint32_t& w : small) {
        w = kFill;
    }
    // With exponent 1 the result is only 2, but all 33 words are written, unlike with exponent 0,
    // where only the first one is.
    ASSERT_TRUE(pow2mod(small, 33, one, 1, p.data(), 33));
    EXPECT_EQ(2u, small[0]);
    EXPECT_EQ(0u, small[32]);
}

TEST(Powmod, BaseAboveTheModulusIsReducedFirst)
{
    std::vector<uint32_t> p = Oakley();
    // p + 7 in 33 words and k * p + 7 in 34 words
    auto multipleOfPPlus7 = [&](uint32_t k, uint32_t cWords) {
        std::vector<uint32_t> out(cWords, 0);
        uint64_t carry = 7;
        for (uint32_t i = 0; i < cWords; i++) {
            // A product of two 32-bit words plus a carry below 2^32 fits into 64 bits, so no carry
            // is lost. Past the end of p only the carry is left to store.
            uint64_t t = (i < 33 ? (uint64_t)p[i] * k : 0) + carry;
            out[i] = (uint32_t)t;
            carry = t >> 32;
        }
        return out;
    };
    std::vector<uint32_t> big = multipleOfPPlus7(1, 33);
    // 0xFFFF * p + 7 stays below 2^1040, so it reaches into word 32, while word 33 is zero and
    // keeps the base positive.
    std::vector<uint32_t> twice = multipleOfPPlus7(0xFFFF, 34);
    const uint32_t seven[1] = {7};
    const uint32_t e[3] = {0xDEADBEEF, 0x01234567, 0x00ABCDEF};
    uint32_t r1[33] = {0}, r2[33] = {0}, r3[33] = {0};
    ASSERT_TRUE(powmod(r1, 33, seven, 1, e, 3, p.data(), 33));
    ASSERT_TRUE(powmod(r2, 33, big.data(), 33, e, 3, p.data(), 33));
    ASSERT_TRUE(powmod(r3, 33, twice.data(), 34, e, 3, p.data(), 33));
    // Both large bases leave 7 when divided by p, so all three powers must be equal.
    EXPECT_EQ(std::vector<uint32_t>(r1, r1 + 33), std::vector<uint32_t>(r2, r2 + 33));
    EXPECT_EQ(std::vector<uint32_t>(r1, r1 + 33), std::vector<uint32_t>(r3, r3 + 33));
}

TEST(Powmod, RefusedInputsWriteNothing)
{
    std::vector<uint32_t> p = Oakley();
    const uint32_t x[4] = {5, 6, 7, 0};
    uint32_t r[33];
    auto reset = [&]() {
        for (uint32_t& w : r) {
            w = kFill;
        }
    };
    auto untouched = [&]() {
        for (uint32_t w : r) {
            if (w != kFill) {
                return false;
            }
        }
        return true;
    };

    // A driver value with its top bit set reads as negative: refused, not computed.
    std::vector<uint32_t> topBit(33, 0x11111111u);
    // Word 32 is the top word here, so this bit is the sign of the whole base.
    topBit[32] = 0x80000000u;
    reset();
    EXPECT_FALSE(powmod(r, 33, topBit.data(), 33, x, 4, p.data(), 33));
    EXPECT_TRUE(untouched());
    const uint32_t negOne[1] = {0x80000000u};
    reset();
    EXPECT_FALSE(powmod(r, 33, negOne, 1, x, 4, p.data(), 33));
    EXPECT_TRUE(untouched());

    // Zero and negative moduli, arrays past 67 words, null arrays.
    std::vector<uint32_t> zero(33, 0);
    // One reset serves all the refused calls up to the next check, since none of them may write a
    // word.
    reset();
    EXPECT_FALSE(powmod(r, 33, x, 4, x, 4, zero.data(), 33));
    EXPECT_FALSE(pow2mod(r, 33, x, 4, topBit.data(), 33));
    // 68 words are refused for their length alone, first as base and then as exponent.
    std::vector<uint32_t> longBase(68, 1);
    EXPECT_FALSE(powmod(r, 33, longBase.data(), 68, x, 4, p.data(), 33));
    EXPECT_FALSE(powmod(r, 33, x, 4, longBase.data(), 68, p.data(), 33));
    EXPECT_FALSE(powmod(nullptr, 33, x, 4, x, 4, p.data(), 33));
    EXPECT_FALSE(powmod(r, 33, nullptr, 4, x, 4, p.data(), 33));
    EXPECT_FALSE(powmod(r, 33, x, 4, nullptr, 4, p.data(), 33));
    EXPECT_FALSE(powmod(r, 33, x, 4, x, 4, nullptr, 33));
    EXPECT_FALSE(pow2mod(r, 33, nullptr, 4, p.data(), 33));
    EXPECT_TRUE(untouched());

    // A negative exponent gives 0; zero-length arrays read as zero.
    const uint32_t negExp[1] = {0xFFFFFFFFu};
    reset();
    // The word 0xFFFFFFFF reads as -1. The call succeeds and has to write the 0, because the array
    // was just refilled.
    ASSERT_TRUE(pow2mod(r, 33, negExp, 1, p.data(), 33));
    EXPECT_EQ(0u, r[0]);
    reset();
    // A count of 0 makes the base zero although x holds other words, and 0 to a positive power is
    // 0.
    ASSERT_TRUE(powmod(r, 33, x, 0, x, 4, p.data(), 33));  // base 0
    EXPECT_EQ(0u, r[0]);
}

}  // namespace
