// Benchmark: one handshake-sized modular power with our powmod alone, as the updater links it,
// on the inputs of the host benchmark (tests/host/crypto/bench_powmod.cpp), which also times
// GMP. No Windows build of GMP is at hand, so this is how the i686 code gets a figure at all.
//   bench_powmod_win.exe [iterations]
// Prints the digest of the sixteen answers (the host benchmark prints the same one after GMP has
// agreed with each) and, over 15 rounds, the median and minimum wall time of one modular power
// and the thread's CPU time of all rounds divided by the iterations. Measures only.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "bench_common.h"
#include "bignum.h"
#include "powmod_inputs.h"

int wmain(int argc, wchar_t** argv)
{
    int nIterations = argc >= 2 ? _wtoi(argv[1]) : 600;
    const int nRounds = 15;
    if (nIterations < nRounds)
        nIterations = nRounds;
    const int nPerRound = nIterations / nRounds;

    CPowmodBenchInputs in;
    MakePowmodBenchInputs(&in);
    uint32_t digest = POWMOD_BENCH_DIGEST_START;
    for (int i = 0; i < POWMOD_BENCH_INPUTS; i++) {
        uint32_t r[POWMOD_BENCH_MOD_WORDS] = {0};
        if (!powmod(r, POWMOD_BENCH_MOD_WORDS, in.bases[i].data(), POWMOD_BENCH_MOD_WORDS, in.exps[i].data(),
                    POWMOD_BENCH_EXP_WORDS, in.modulus.data(), POWMOD_BENCH_MOD_WORDS)) {
            printf("powmod failed\n");
            return 1;
        }
        digest = PowmodBenchDigest(digest, r, POWMOD_BENCH_MOD_WORDS);
    }

    // Wall time per round is precise but takes in whatever else the machine does; the thread's
    // CPU time is not disturbed that way but ticks too coarsely for one round, so it is read
    // over all of them.
    std::vector<double> us;
    us.reserve(nRounds);
    uint32_t sink = 0;
    const ULONGLONG cpu0 = BenchThreadCpu100ns();
    for (int round = 0; round < nRounds; round++) {
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        for (int i = 0; i < nPerRound; i++) {
            const int k = i % POWMOD_BENCH_INPUTS;
            uint32_t r[POWMOD_BENCH_MOD_WORDS] = {0};
            powmod(r, POWMOD_BENCH_MOD_WORDS, in.bases[k].data(), POWMOD_BENCH_MOD_WORDS, in.exps[k].data(),
                   POWMOD_BENCH_EXP_WORDS, in.modulus.data(), POWMOD_BENCH_MOD_WORDS);
            sink ^= r[0];
        }
        QueryPerformanceCounter(&t1);
        us.push_back(BenchMs(t0, t1) * 1000.0 / nPerRound);
    }
    const ULONGLONG cpu = BenchThreadCpu100ns() - cpu0;

    printf("process=%s results_digest=%08x\n", BenchProcessKind(GetCurrentProcess()), digest);
    printf("powmod (1024-bit modulus, 96-bit exponent): rounds=%d per_round=%d wall_median_us=%.1f wall_min_us=%.1f "
           "cpu_mean_us=%.1f%s\n",
           nRounds, nPerRound, BenchMedian(us), *std::min_element(us.begin(), us.end()),
           (double)cpu / 10.0 / ((double)nRounds * nPerRound), sink == 0x12345678 ? " " : "");
    return 0;
}
