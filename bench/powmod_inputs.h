// The inputs of the modular-power benchmarks, shared so that the host one (ours against GMP) and
// the Windows one (ours alone, built for both processors) time exactly the same work, and a
// digest of the answers that shows it: equal digests mean equal inputs and equal results.
#pragma once

#include <stdint.h>

#include <random>
#include <vector>

#include "bignum_test_util.h"

// One handshake-sized modular power: 1024-bit modulus (RFC 2409 group 2), 96-bit exponents.
enum {
    POWMOD_BENCH_INPUTS = 16,
    POWMOD_BENCH_MOD_WORDS = 33,  // one zero word on top, as the handshake passes them
    POWMOD_BENCH_EXP_WORDS = 4,
};

struct CPowmodBenchInputs {
    std::vector<uint32_t> modulus;
    std::vector<std::vector<uint32_t>> bases;  // below the modulus
    std::vector<std::vector<uint32_t>> exps;
};

// A fixed seed: every build and every run sees the same numbers.
inline void MakePowmodBenchInputs(CPowmodBenchInputs* pIn)
{
    pIn->modulus = WordsFromHex(kOakley1024Hex, POWMOD_BENCH_MOD_WORDS);
    pIn->bases.assign(POWMOD_BENCH_INPUTS, std::vector<uint32_t>(POWMOD_BENCH_MOD_WORDS));
    pIn->exps.assign(POWMOD_BENCH_INPUTS, std::vector<uint32_t>(POWMOD_BENCH_EXP_WORDS));
    std::mt19937 gen(1);
    for (int i = 0; i < POWMOD_BENCH_INPUTS; i++) {
        for (uint32_t& w : pIn->bases[i]) {
            w = (uint32_t)gen();
        }
        pIn->bases[i][POWMOD_BENCH_MOD_WORDS - 1] = 0;
        pIn->bases[i][POWMOD_BENCH_MOD_WORDS - 2] &= 0x7FFFFFFF;
        for (int k = 0; k < 3; k++) {
            pIn->exps[i][k] = (uint32_t)gen();
        }
        pIn->exps[i][3] = 0;
    }
}

// FNV-1a over the words of a result, folded into a running digest.
inline uint32_t PowmodBenchDigest(uint32_t digest, const uint32_t* pWords, uint32_t cWords)
{
    for (uint32_t i = 0; i < cWords; i++) {
        for (int b = 0; b < 32; b += 8) {
            digest = (digest ^ ((pWords[i] >> b) & 0xFF)) * 16777619u;
        }
    }
    return digest;
}

enum : uint32_t { POWMOD_BENCH_DIGEST_START = 2166136261u };
