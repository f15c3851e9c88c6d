// The random source's seed as every program links it: the platform's own. In a file of its own so
// that a test's definition of HdrandSeedSource replaces it at link time (hdrand_seed.h).
#include "hdrand_seed.h"

bool HdrandSeedSource(HdrandSeed* pSeed)
{
    return HdrandPlatformSeed(pSeed);
}
