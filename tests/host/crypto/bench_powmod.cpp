// One handshake-sized modular power (1024-bit modulus, 96-bit exponent) with our powmod and with
// GMP's mpz_powm on the same inputs, side by side. Prints the times and their ratio.
//
//   build-<tree>/host/tests/host/crypto/bench_powmod [iterations]
#include <gmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "bignum.h"
#include "powmod_inputs.h"

// Runs powmod and GMP's mpz_powm on one shared set of inputs, first to check that they agree and
// then to time them. An untimed pass compares each result word for word and ends the program with
// 1 on a failure or a difference, so times are printed only for matching answers. The timed part
// alternates both in short rounds, reading this thread's CPU clock before, between and after them.
// Medians of the rounds and of their ratios are printed at the end.
static double ThreadSeconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

int main(int argc, char** argv)
{
    // Counts powmod calls over all rounds together. Text that atoi can't read gives 0, which
    // perRound below raises to one call a round.
    const int iterations = argc > 1 ? atoi(argv[1]) : 300;
    CPowmodBenchInputs in;
    MakePowmodBenchInputs(&in);
    const std::vector<uint32_t>& p = in.modulus;
    const std::vector<std::vector<uint32_t>>& bases = in.bases;
    const std::vector<std::vector<uint32_t>>& exps = in.exps;

    mpz_t gp, gb[POWMOD_BENCH_INPUTS], ge[POWMOD_BENCH_INPUTS], gr;
    mpz_init(gp);
    mpz_init(gr);
    // The arguments -1, 4, 0, 0 mean least significant word first, 4-byte words, native byte order
    // and no unused bits.
    mpz_import(gp, POWMOD_BENCH_MOD_WORDS, -1, 4, 0, 0, p.data());
    for (int i = 0; i < POWMOD_BENCH_INPUTS; i++) {
        mpz_init(gb[i]);
        mpz_init(ge[i]);
        mpz_import(gb[i], POWMOD_BENCH_MOD_WORDS, -1, 4, 0, 0, bases[i].data());
        mpz_import(ge[i], POWMOD_BENCH_EXP_WORDS, -1, 4, 0, 0, exps[i].data());
    }

    // Same answers first, so the timing compares like with like.
    uint32_t digest = POWMOD_BENCH_DIGEST_START;
    for (int i = 0; i < POWMOD_BENCH_INPUTS; i++) {
        uint32_t r[POWMOD_BENCH_MOD_WORDS] = {0};
        if (!powmod(r, POWMOD_BENCH_MOD_WORDS, bases[i].data(), POWMOD_BENCH_MOD_WORDS, exps[i].data(),
                    POWMOD_BENCH_EXP_WORDS, p.data(), POWMOD_BENCH_MOD_WORDS)) {
            fprintf(stderr, "powmod failed\n");
            return 1;
        }
        digest = PowmodBenchDigest(digest, r, POWMOD_BENCH_MOD_WORDS);
        mpz_powm(gr, gb[i], ge[i], gp);
        // mpz_export writes only the words the value needs, so the zeroes supply the high words
        // for the comparison.
        uint32_t g[POWMOD_BENCH_MOD_WORDS] = {0};
        mpz_export(g, nullptr, -1, 4, 0, 0, gr);
        for (int k = 0; k < POWMOD_BENCH_MOD_WORDS; k++) {
            if (g[k] != r[k]) {
                fprintf(stderr, "results differ\n");
                return 1;
            }
        }
    }

    // Short alternating rounds timed in thread CPU time, so that other load on the machine falls
    // on both sides alike; the median round is reported.
    const int rounds = 15;
    // With the default 300 this is 300 / 15 = 20 calls a round; 10 iterations would give 0 and
    // become 1, which also keeps the divisions below valid.
    const int perRound = iterations / rounds > 0 ? iterations / rounds : 1;
    std::vector<double> ours(rounds), gmp(rounds), ratio(rounds);
    // Collects a word of every timed result and is used in the last printf, so the compiler can't
    // drop the timed calls.
    uint32_t sink = 0;
    for (int round = 0; round < rounds; round++) {
        double t0 = ThreadSeconds();
        for (int i = 0; i < perRound; i++) {
            uint32_t r[POWMOD_BENCH_MOD_WORDS] = {0};
            const int k = i % POWMOD_BENCH_INPUTS;
            powmod(r, POWMOD_BENCH_MOD_WORDS, bases[k].data(), POWMOD_BENCH_MOD_WORDS, exps[k].data(),
                   POWMOD_BENCH_EXP_WORDS, p.data(), POWMOD_BENCH_MOD_WORDS);
            sink ^= r[0];
        }
        double t1 = ThreadSeconds();
        // GMP gets 20 times as many calls, and the same factor is divided out below.
        for (int i = 0; i < perRound * 20; i++) {
            const int k = i % POWMOD_BENCH_INPUTS;
            mpz_powm(gr, gb[k], ge[k], gp);
            sink ^= (uint32_t)mpz_get_ui(gr);
        }
        double t2 = ThreadSeconds();
        ours[round] = (t1 - t0) * 1e6 / perRound;
        gmp[round] = (t2 - t1) * 1e6 / (perRound * 20);
        // Taken within the round, before the sorts break up the pairs; the median ratio may
        // therefore differ from the quotient of the two medians.
        ratio[round] = ours[round] / gmp[round];
    }
    std::sort(ours.begin(), ours.end());
    std::sort(gmp.begin(), gmp.end());
    std::sort(ratio.begin(), ratio.end());
    printf("results digest: %08x (as GMP's)\n", digest);
    // After sorting, index 15 / 2 = 7 is the median and index 0 the fastest round.
    printf("powmod (1024-bit modulus, 96-bit exponent): %.1f us (median of %d rounds, fastest %.1f us)\n",
           ours[rounds / 2], rounds, ours[0]);
    printf("mpz_powm on the same inputs:                %.1f us\n", gmp[rounds / 2]);
    printf("ratio: %.1f times GMP (rounds from %.1f to %.1f)%s\n", ratio[rounds / 2], ratio[0], ratio[rounds - 1],
           sink == 0x12345678 ? " " : "");

    for (int i = 0; i < POWMOD_BENCH_INPUTS; i++) {
        mpz_clear(gb[i]);
        mpz_clear(ge[i]);
    }
    mpz_clear(gp);
    mpz_clear(gr);
    return 0;
}
