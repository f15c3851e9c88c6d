// One handshake-sized modular power (1024-bit modulus, 96-bit exponent) with our powmod and with
// GMP's mpz_powm on the same inputs, side by side. Prints the times and their ratio.
//
//   build-<tree>/host/tests/host/crypto/bench_powmod [iterations]
#include <gmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bignum.h"
#include "bignum_test_util.h"

static double ThreadSeconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

int main(int argc, char** argv)
{
    const int iterations = argc > 1 ? atoi(argv[1]) : 300;
    std::vector<uint32_t> p = WordsFromHex(kOakley1024Hex, 33);
    std::mt19937 gen(1);
    std::vector<std::vector<uint32_t>> bases(16, std::vector<uint32_t>(33)), exps(16, std::vector<uint32_t>(4));
    for (int i = 0; i < 16; i++) {
        for (uint32_t& w : bases[i]) {
            w = gen();
        }
        bases[i][32] = 0;
        bases[i][31] &= 0x7FFFFFFF;  // below p
        for (int k = 0; k < 3; k++) {
            exps[i][k] = gen();
        }
        exps[i][3] = 0;
    }

    mpz_t gp, gb[16], ge[16], gr;
    mpz_init(gp);
    mpz_init(gr);
    mpz_import(gp, 33, -1, 4, 0, 0, p.data());
    for (int i = 0; i < 16; i++) {
        mpz_init(gb[i]);
        mpz_init(ge[i]);
        mpz_import(gb[i], 33, -1, 4, 0, 0, bases[i].data());
        mpz_import(ge[i], 4, -1, 4, 0, 0, exps[i].data());
    }

    // Same answers first, so the timing compares like with like.
    for (int i = 0; i < 16; i++) {
        uint32_t r[33] = {0};
        if (!powmod(r, 33, bases[i].data(), 33, exps[i].data(), 4, p.data(), 33)) {
            fprintf(stderr, "powmod failed\n");
            return 1;
        }
        mpz_powm(gr, gb[i], ge[i], gp);
        uint32_t g[33] = {0};
        mpz_export(g, nullptr, -1, 4, 0, 0, gr);
        for (int k = 0; k < 33; k++) {
            if (g[k] != r[k]) {
                fprintf(stderr, "results differ\n");
                return 1;
            }
        }
    }

    // Short alternating rounds timed in thread CPU time, so that other load on the machine falls
    // on both sides alike; the median round is reported.
    const int rounds = 15;
    const int perRound = iterations / rounds > 0 ? iterations / rounds : 1;
    std::vector<double> ours(rounds), gmp(rounds), ratio(rounds);
    uint32_t sink = 0;
    for (int round = 0; round < rounds; round++) {
        double t0 = ThreadSeconds();
        for (int i = 0; i < perRound; i++) {
            uint32_t r[33] = {0};
            powmod(r, 33, bases[i & 15].data(), 33, exps[i & 15].data(), 4, p.data(), 33);
            sink ^= r[0];
        }
        double t1 = ThreadSeconds();
        for (int i = 0; i < perRound * 20; i++) {
            mpz_powm(gr, gb[i & 15], ge[i & 15], gp);
            sink ^= (uint32_t)mpz_get_ui(gr);
        }
        double t2 = ThreadSeconds();
        ours[round] = (t1 - t0) * 1e6 / perRound;
        gmp[round] = (t2 - t1) * 1e6 / (perRound * 20);
        ratio[round] = ours[round] / gmp[round];
    }
    std::sort(ours.begin(), ours.end());
    std::sort(gmp.begin(), gmp.end());
    std::sort(ratio.begin(), ratio.end());
    printf("powmod (1024-bit modulus, 96-bit exponent): %.1f us (median of %d rounds)\n", ours[rounds / 2], rounds);
    printf("mpz_powm on the same inputs:                %.1f us\n", gmp[rounds / 2]);
    printf("ratio: %.1f times GMP (rounds from %.1f to %.1f)%s\n", ratio[rounds / 2], ratio[0], ratio[rounds - 1],
           sink == 0x12345678 ? " " : "");

    for (int i = 0; i < 16; i++) {
        mpz_clear(gb[i]);
        mpz_clear(ge[i]);
    }
    mpz_clear(gp);
    mpz_clear(gr);
    return 0;
}
