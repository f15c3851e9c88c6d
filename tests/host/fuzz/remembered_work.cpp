// The handshake's costly pure functions, remembered: its two modular powers and the cipher's
// key schedule. The fuzz build compiles the handshake's source with pow2mod,
// HandshakeSharedSecret and BlowfishInitialize renamed to these (see CMakeLists.txt). With the
// fixed random seed the private exponent and the session key never change, so 2^x and the
// session key's schedule are the same in every input; B^x and the key-encryption key's
// schedule need computing only for a driver value not met recently. A remembered answer is the
// answer.
#include <string.h>

#include "bignum.h"
#include "blowfish.h"
#include "handshake_keys.h"

namespace {

const int kRemembered = 8;

struct PowerEntry {
    bool bUsed;
    bool bResult;
    uint32_t adwBase[HANDSHAKE_WORDS];
    uint32_t adwExp[HANDSHAKE_EXPONENT_WORDS];
    uint32_t adwResult[HANDSHAKE_WORDS];
};

PowerEntry g_aSecrets[kRemembered];
int g_iNextSecret = 0;
PowerEntry g_public;

}  // namespace

bool FuzzCachedPow2mod(uint32_t* pResult, uint32_t cResult, const uint32_t* pExp, uint32_t cExp, const uint32_t* pMod,
                       uint32_t cMod)
{
    if (cResult != HANDSHAKE_WORDS || cExp != HANDSHAKE_EXPONENT_WORDS || cMod != HANDSHAKE_WORDS ||
        memcmp(pMod, g_adwHandshakePrime, sizeof(g_adwHandshakePrime)) != 0)
        return pow2mod(pResult, cResult, pExp, cExp, pMod, cMod);
    if (!g_public.bUsed || memcmp(g_public.adwExp, pExp, sizeof(g_public.adwExp)) != 0) {
        memcpy(g_public.adwExp, pExp, sizeof(g_public.adwExp));
        memset(g_public.adwResult, 0, sizeof(g_public.adwResult));
        g_public.bResult = pow2mod(g_public.adwResult, cResult, pExp, cExp, pMod, cMod);
        g_public.bUsed = true;
    }
    memcpy(pResult, g_public.adwResult, sizeof(g_public.adwResult));
    return g_public.bResult;
}

bool FuzzCachedSharedSecret(uint32_t* pZ, const uint32_t* pB, const uint32_t* pX)
{
    for (int i = 0; i < kRemembered; i++) {
        const PowerEntry& e = g_aSecrets[i];
        if (e.bUsed && memcmp(e.adwBase, pB, sizeof(e.adwBase)) == 0 && memcmp(e.adwExp, pX, sizeof(e.adwExp)) == 0) {
            memcpy(pZ, e.adwResult, sizeof(e.adwResult));
            return e.bResult;
        }
    }
    PowerEntry& e = g_aSecrets[g_iNextSecret];
    g_iNextSecret = (g_iNextSecret + 1) % kRemembered;
    memcpy(e.adwBase, pB, sizeof(e.adwBase));
    memcpy(e.adwExp, pX, sizeof(e.adwExp));
    memset(e.adwResult, 0, sizeof(e.adwResult));
    e.bResult = HandshakeSharedSecret(e.adwResult, pB, pX);
    e.bUsed = true;
    memcpy(pZ, e.adwResult, sizeof(e.adwResult));
    return e.bResult;
}

namespace {

struct ScheduleEntry {
    bool bUsed;
    uint32_t cbKey;
    uint8_t abKey[16];
    BlowfishContext ctx;
};

ScheduleEntry g_aSchedules[kRemembered];
int g_iNextSchedule = 0;

}  // namespace

bool FuzzCachedBlowfishInitialize(BlowfishContext* pCtx, const uint8_t* pKey, uint32_t cbKey)
{
    if (!pCtx || !pKey || cbKey == 0 || cbKey > 16)
        return BlowfishInitialize(pCtx, pKey, cbKey);
    for (int i = 0; i < kRemembered; i++) {
        const ScheduleEntry& e = g_aSchedules[i];
        if (e.bUsed && e.cbKey == cbKey && memcmp(e.abKey, pKey, cbKey) == 0) {
            *pCtx = e.ctx;
            return true;
        }
    }
    ScheduleEntry& e = g_aSchedules[g_iNextSchedule];
    g_iNextSchedule = (g_iNextSchedule + 1) % kRemembered;
    if (!BlowfishInitialize(&e.ctx, pKey, cbKey))
        return false;
    e.bUsed = true;
    e.cbKey = cbKey;
    memcpy(e.abKey, pKey, cbKey);
    *pCtx = e.ctx;
    return true;
}
