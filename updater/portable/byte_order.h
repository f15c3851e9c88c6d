// Little-endian reads and writes: the byte order of every driver wire format, the handshake's
// values and the random source's draws. Portable: also built for the host.
#pragma once

#include <stdint.h>

inline uint32_t LoadLe32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

inline uint16_t LoadLe16(const uint8_t* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

inline void StoreLe32(uint8_t* p, uint32_t dw)
{
    p[0] = (uint8_t)dw;
    p[1] = (uint8_t)(dw >> 8);
    p[2] = (uint8_t)(dw >> 16);
    p[3] = (uint8_t)(dw >> 24);
}

inline void StoreLe16(uint8_t* p, uint16_t w)
{
    p[0] = (uint8_t)w;
    p[1] = (uint8_t)(w >> 8);
}
