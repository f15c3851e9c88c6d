// Where the random source takes its seed: the clock, the performance counter and 20 bytes of the
// operating system's cryptographic generator, gathered in one place so that tests can feed known
// bytes in. Portable: no Windows headers.
#pragma once

#include <stdint.h>

struct HdrandSeed {
    uint8_t abCounter[8];  // performance counter, little-endian
    uint8_t abTime[16];    // system time as a SYSTEMTIME (eight little-endian 16-bit fields)
    uint8_t abSystem[20];  // from the operating system's cryptographic generator
};

// Fills every field; false when the generator fails.
typedef bool (*PFN_HDRAND_SEED_SOURCE)(HdrandSeed* pSeed);

// The platform's own source (hdrand_seed_win32.cpp, hdrand_seed_posix.cpp).
bool HdrandPlatformSeed(HdrandSeed* pSeed);

// Installs another seed source for the following hdrand_init calls; null restores the platform's.
void hdrand_set_seed_source(PFN_HDRAND_SEED_SOURCE pfnSource);
