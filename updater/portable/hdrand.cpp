// The handshake's random source: a 20-byte SHA-1 pool, rehashed on every draw.
//
// The pool starts as SHA-1 over the performance counter and the system time. Both are guessable
// to within a small range, so 20 bytes of the operating system's cryptographic generator are
// XORed into it before the first draw; the draws themselves do not change.
#include "hdrand.h"
#include "byte_order.h"
#include "hdrand_seed.h"
#include "sha1.h"
#include "wipe_bytes.h"

#include <string.h>

struct HdrandState {
    uint32_t index;     // byte position of the next value in the pool
    uint8_t pool[20];   // current SHA-1 digest
    Sha1Context hash;   // working context, separate from the handshake's
};

static HdrandState g_hdrand;

bool hdrand_init()
{
    HdrandSeed seed;
    memset(&seed, 0, sizeof(seed));
    // Without the generator's bytes the keys would be guessable: fail instead.
    if (!HdrandSeedSource(&seed)) {
        WipeBytes(&seed, sizeof(seed));
        return false;
    }

    Sha1Initialize(&g_hdrand.hash);
    Sha1Update(&g_hdrand.hash, seed.abCounter, sizeof(seed.abCounter));
    Sha1Update(&g_hdrand.hash, seed.abTime, sizeof(seed.abTime));
    Sha1Final(&g_hdrand.hash);
    Sha1GetDigest(&g_hdrand.hash, g_hdrand.pool);
    for (int i = 0; i < 20; i++) {
        g_hdrand.pool[i] ^= seed.abSystem[i];
    }
    g_hdrand.index = 0;

    WipeBytes(&seed, sizeof(seed));
    return true;
}

int hdrand_test()
{
    return 1;
}

uint32_t hdrand_get()
{
    if (g_hdrand.index + 4 >= 20) {
        g_hdrand.index = 0;
    }
    const uint8_t* p = g_hdrand.pool + g_hdrand.index;
    const uint32_t result = LoadLe32(p);

    uint8_t abIndex[4];
    StoreLe32(abIndex, g_hdrand.index);
    Sha1Initialize(&g_hdrand.hash);
    Sha1Update(&g_hdrand.hash, g_hdrand.pool + 2, 16);
    Sha1Update(&g_hdrand.hash, abIndex, sizeof(abIndex));
    Sha1Final(&g_hdrand.hash);
    Sha1GetDigest(&g_hdrand.hash, g_hdrand.pool);

    g_hdrand.index = (g_hdrand.index + 4) % 20;
    return result;
}
