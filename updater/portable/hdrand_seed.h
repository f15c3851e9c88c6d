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

// The platform's own source (hdrand_seed_win32.cpp, hdrand_seed_posix.cpp). Fills every field;
// false when the generator fails.
bool HdrandPlatformSeed(HdrandSeed* pSeed);

// The source hdrand_init seeds from, chosen at link time: the library's definition
// (hdrand_seed_source.cpp) is the platform's source, and a test that feeds known bytes links
// a definition of its own, which the linker then takes instead. The shipped program holds no
// switch that could point its keys at another source.
bool HdrandSeedSource(HdrandSeed* pSeed);
