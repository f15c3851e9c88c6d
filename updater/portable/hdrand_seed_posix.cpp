// The random source's seed on the build host (tests and fuzzing only): the wall clock laid out as
// a SYSTEMTIME, a monotonic nanosecond counter and getrandom().
#include "hdrand_seed.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>
#include <time.h>

// Fills the three parts of the seed in turn, and only the last, the system generator's bytes, can
// make the call fail.
bool HdrandPlatformSeed(HdrandSeed* pSeed)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm utc;
    gmtime_r(&now.tv_sec, &utc);
    // The order is a SYSTEMTIME's, with the weekday before the day of the month. tm_year counts
    // from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1; 2024 (0x07E8) is then stored as
    // E8 07.
    const uint16_t fields[8] = {(uint16_t)(utc.tm_year + 1900), (uint16_t)(utc.tm_mon + 1), (uint16_t)utc.tm_wday,
                                (uint16_t)utc.tm_mday,          (uint16_t)utc.tm_hour,      (uint16_t)utc.tm_min,
                                (uint16_t)utc.tm_sec,           (uint16_t)(now.tv_nsec / 1000000)};
    for (int i = 0; i < 8; i++) {
        pSeed->abTime[2 * i] = (uint8_t)fields[i];
        pSeed->abTime[2 * i + 1] = (uint8_t)(fields[i] >> 8);
    }

    struct timespec mono;
    clock_gettime(CLOCK_MONOTONIC, &mono);
    uint64_t counter = (uint64_t)mono.tv_sec * 1000000000u + (uint64_t)mono.tv_nsec;
    for (int i = 0; i < 8; i++) {
        pSeed->abCounter[i] = (uint8_t)(counter >> (8 * i));
    }

    size_t got = 0;
    while (got < sizeof(pSeed->abSystem)) {
        // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the
        // loop asks again for the remainder.
        ssize_t n = getrandom(pSeed->abSystem + got, sizeof(pSeed->abSystem) - got, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        got += (size_t)n;
    }
    return true;
}
