// Fuzz target over the big-number arithmetic: every operation is checked against GMP, and no
// input may crash, touch memory out of bounds or run without end.
//
// Input: byte 0 picks the operation, bytes 1-3 the word counts of up to three operands (any count
// to 255, so the refused lengths past 67 words are reached too), the rest fills the words.
#include <gmp.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "bignum.h"
#include "bignum_impl.h"

namespace {

// Owns one GMP integer, which mpz_init sets to 0. A bitwise copy would share the limb pointer and
// clear it twice, so copying is deleted.
struct Mpz {
    Mpz() { mpz_init(v); }
    ~Mpz() { mpz_clear(v); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    mpz_t v;
};

// Aborts instead of using assert, so a mismatch still stops the run when NDEBUG is defined.
void Check(bool condition)
{
    if (!condition) {
        abort();
    }
}

// Reads n words, least significant first, as a two's complement number. With the top bit set,
// 2^(32n) is subtracted: the single word 0xFFFFFFFF gives 4294967295 - 4294967296 = -1. For n = 0
// the result is 0 and w is not read.
void FromWords(mpz_t out, const uint32_t* w, uint32_t n)
{
    mpz_import(out, n, -1, sizeof(uint32_t), 0, 0, w);
    if (n > 0 && (w[n - 1] & 0x80000000u)) {
        Mpz wrap;
        mpz_ui_pow_ui(wrap.v, 2, 32 * n);
        mpz_sub(out, out, wrap.v);
    }
}

// True for -2^2143 up to 2^2143 - 1, the signed range of 67 words; the negative end has one value
// more.
bool Fits67(const mpz_t v)
{
    Mpz limit;
    mpz_ui_pow_ui(limit.v, 2, 67 * 32 - 1);
    if (mpz_cmp(v, limit.v) >= 0) {
        return false;
    }
    mpz_neg(limit.v, limit.v);
    return mpz_cmp(v, limit.v) >= 0;
}

// Only WordCount() words are converted, so the top counted word must already carry the right sign
// bit.
void CheckEqual(const CBigNum& b, const mpz_t expected)
{
    uint32_t w[CBigNum::MAX_WORDS];
    Check(b.IsValid());
    Check(b.Export(w, CBigNum::MAX_WORDS));
    Check(b.WordCount() >= 1 && b.WordCount() <= CBigNum::MAX_WORDS);
    Check(b.WordCount() >= b.SignificantWords());
    Mpz got;
    FromWords(got.v, w, b.WordCount());
    Check(mpz_cmp(got.v, expected) == 0);
}

struct Operand {
    std::vector<uint32_t> words;
    uint32_t Count() const { return (uint32_t)words.size(); }
    // An empty operand yields a null pointer, which the powmod case below counts as a refusal.
    const uint32_t* Data() const { return words.empty() ? nullptr : words.data(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    const uint8_t op = data[0] % 6;
    Operand x[3];
    size_t pos = 4;
    for (int i = 0; i < 3; i++) {
        uint32_t n = data[1 + i];
        x[i].words.assign(n, 0);
        for (uint32_t k = 0; k < n; k++) {
            for (int b = 0; b < 4; b++) {
                // Input that runs out is continued with zero bytes, so a short input still gives
                // operands of the full stated length.
                uint8_t byte = pos < size ? data[pos++] : 0;
                x[i].words[k] |= (uint32_t)byte << (8 * b);
            }
        }
    }

    CBigNum a(x[0].Data(), x[0].Count()), b(x[1].Data(), x[1].Count()), m(x[2].Data(), x[2].Count());
    const bool bValidInputs = a.IsValid() && b.IsValid();
    // Construction must fail for exactly the counts above 67. The GMP twin of such an operand
    // stays 0 and has to be screened by validity before use.
    Check(a.IsValid() == (x[0].Count() <= 67));
    Mpz ga, gb, gm, expected, expected2;
    if (x[0].Count() <= 67) {
        FromWords(ga.v, x[0].Data(), x[0].Count());
    }
    if (x[1].Count() <= 67) {
        FromWords(gb.v, x[1].Data(), x[1].Count());
    }
    if (x[2].Count() <= 67) {
        FromWords(gm.v, x[2].Data(), x[2].Count());
    }

    CBigNum r, q;
    switch (op) {
    case 0:
    case 1:
    case 2: {
        bool (*fn)(CBigNum*, const CBigNum&, const CBigNum&) =
            op == 0 ? CBigNum::Add : (op == 1 ? CBigNum::Subtract : CBigNum::Multiply);
        bool ok = fn(&r, a, b);
        if (!bValidInputs) {
            Check(!ok && !r.IsValid());
            break;
        }
        if (op == 0) {
            mpz_add(expected.v, ga.v, gb.v);
        } else if (op == 1) {
            mpz_sub(expected.v, ga.v, gb.v);
        } else {
            mpz_mul(expected.v, ga.v, gb.v);
        }
        // Success is required exactly when the true result fits, so both a missed overflow and a
        // needless refusal abort.
        Check(ok == Fits67(expected.v));
        if (ok) {
            CheckEqual(r, expected.v);
        }
        break;
    }
    case 3: {
        bool ok = CBigNum::Divide(&q, &r, a, b);
        if (!bValidInputs || mpz_sgn(gb.v) == 0) {
            Check(!ok && !q.IsValid() && !r.IsValid());
            break;
        }
        // Truncates toward zero, the remainder taking the dividend's sign: -7 / 2 gives -3 and -1.
        // Only the quotient can overflow, as in -2^2143 / -1.
        mpz_tdiv_qr(expected.v, expected2.v, ga.v, gb.v);
        Check(ok == Fits67(expected.v));
        if (ok) {
            CheckEqual(q, expected.v);
            CheckEqual(r, expected2.v);
        }
        break;
    }
    case 4: {
        // Exponents stay short so that a run takes milliseconds even with a 67-word modulus.
        CBigNum e(x[1].Data(), x[1].Count() > 2 ? 2 : x[1].Count());
        Mpz ge;
        FromWords(ge.v, x[1].Data(), x[1].Count() > 2 ? 2 : x[1].Count());
        bool ok = CBigNum::ModPow(&r, a, e, m);
        // The exponent has at most two words here, so b being too long is no ground for refusal.
        bool refused = !a.IsValid() || !m.IsValid() || mpz_sgn(gm.v) <= 0 || mpz_sgn(ga.v) < 0;
        Check(ok == !refused);
        if (!ok) {
            Check(!r.IsValid());
            break;
        }
        // A negative exponent must give 0. GMP would look for a modular inverse instead, and fails
        // with a division by zero when there is none.
        if (mpz_sgn(ge.v) < 0) {
            mpz_set_ui(expected.v, 0);
        } else {
            mpz_powm(expected.v, ga.v, ge.v, gm.v);
        }
        CheckEqual(r, expected.v);
        break;
    }
    default: {
        // The word-array entry point with a capacity taken from the input: it writes exactly the
        // words of the modular power when they fit, and nothing at all otherwise.
        uint32_t cap = data[3] % 70;
        uint32_t out[70];
        memset(out, 0xA5, sizeof(out));
        uint32_t cExp = x[1].Count() > 2 ? 2 : x[1].Count();
        bool ok = powmod(out, cap, x[0].Data(), x[0].Count(), x[1].Data(), cExp, x[2].Data(), x[2].Count());

        CBigNum e(x[1].Data(), cExp), ref;
        bool refOk = CBigNum::ModPow(&ref, a, e, m);
        bool pointers = x[0].Data() != nullptr && x[1].Data() != nullptr && x[2].Data() != nullptr;
        // An empty exponent is a valid zero for ModPow, but its null pointer makes powmod refuse.
        Check(ok == (pointers && refOk && ref.WordCount() <= cap));
        uint32_t words[CBigNum::MAX_WORDS];
        uint32_t written = 0;
        if (ok) {
            Check(ref.Export(words, CBigNum::MAX_WORDS));
            written = ref.WordCount();
            Check(memcmp(out, words, written * sizeof(uint32_t)) == 0);
        }
        // After a refusal written is still 0, so the whole array must hold the fill pattern.
        for (uint32_t i = written; i < 70; i++) {
            Check(out[i] == 0xA5A5A5A5u);
        }
        break;
    }
    }
    return 0;
}
