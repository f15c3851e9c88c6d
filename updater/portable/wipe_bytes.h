// Clearing key material in a way the optimiser keeps: a plain memset of a buffer that is not
// read again may be dropped. Portable: also built for the host.
#pragma once

#include <stddef.h>
#include <stdint.h>

inline void WipeBytes(void* p, size_t cb)
{
    volatile uint8_t* q = static_cast<volatile uint8_t*>(p);
    while (cb-- > 0)
        *q++ = 0;
}
