// One handshake-sized modular power (1024-bit modulus, 96-bit exponent) with our powmod and with
// GMP's mpz_powm on the same inputs, side by side. Prints the times and their ratio.
//
//   build-<tree>/host/tests/host/crypto/bench_powmod [iterations]
#include <gmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <random>
#include <vector>

#include "bignum.h"
#include "bignum_test_util.h"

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

    typedef std::chrono::steady_clock Clock;
    uint32_t sink = 0;
    Clock::time_point t0 = Clock::now();
    for (int i = 0; i < iterations; i++) {
        uint32_t r[33] = {0};
        powmod(r, 33, bases[i & 15].data(), 33, exps[i & 15].data(), 4, p.data(), 33);
        sink ^= r[0];
    }
    Clock::time_point t1 = Clock::now();
    const int gmpIterations = iterations * 20;
    for (int i = 0; i < gmpIterations; i++) {
        mpz_powm(gr, gb[i & 15], ge[i & 15], gp);
        sink ^= (uint32_t)mpz_get_ui(gr);
    }
    Clock::time_point t2 = Clock::now();

    double ours = std::chrono::duration<double, std::micro>(t1 - t0).count() / iterations;
    double gmp = std::chrono::duration<double, std::micro>(t2 - t1).count() / gmpIterations;
    printf("powmod (1024-bit modulus, 96-bit exponent): %.1f us\n", ours);
    printf("mpz_powm on the same inputs:                %.1f us\n", gmp);
    printf("ratio: %.1f times GMP%s\n", ours / gmp, sink == 0x12345678 ? " " : "");

    for (int i = 0; i < 16; i++) {
        mpz_clear(gb[i]);
        mpz_clear(ge[i]);
    }
    mpz_clear(gp);
    mpz_clear(gr);
    return 0;
}
