// The handshake's random source: a SHA-1 pool seeded from the clock, the performance counter
// and the operating system's cryptographic generator. One process-wide state, no lock.
#pragma once

#include <stdint.h>

bool hdrand_init();
int hdrand_test();
uint32_t hdrand_get();
