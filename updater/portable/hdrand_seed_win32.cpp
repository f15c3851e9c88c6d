// The random source's seed on Windows: GetSystemTime, QueryPerformanceCounter and RtlGenRandom
// (advapi32's SystemFunction036, present on every Windows since XP).
#include <windows.h>
#include <ntsecapi.h>

#include <string.h>

#include "hdrand_seed.h"

static_assert(sizeof(SYSTEMTIME) == 16, "the seed holds the 16 bytes of a SYSTEMTIME");

bool HdrandPlatformSeed(HdrandSeed* pSeed)
{
    SYSTEMTIME st;
    GetSystemTime(&st);
    memcpy(pSeed->abTime, &st, sizeof(st));

    LARGE_INTEGER counter;
    if (!QueryPerformanceCounter(&counter)) {
        counter.QuadPart = 0;
    }
    uint64_t value = (uint64_t)counter.QuadPart;
    for (int i = 0; i < 8; i++) {
        pSeed->abCounter[i] = (uint8_t)(value >> (8 * i));
    }

    return RtlGenRandom(pSeed->abSystem, sizeof(pSeed->abSystem)) != FALSE;
}
