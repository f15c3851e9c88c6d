// State shared by the simulated driver's files.
#pragma once

#include <stdint.h>

#include <set>

#include "blowfish.h"
#include "driver_sim.h"

namespace SimDriver {

struct SessionState {
    BOOL bActive;
    int nPhase;          // 1 after Ini1, 2 after a good Ini2, 3 once the session key is known
    DWORD dwId;
    uint32_t adwY[4];    // the driver's private exponent
    BYTE abA[132];
    BYTE abNc[24];
    BYTE abB[132];       // as sent, top-bit fault included
    BYTE abBTrue[132];   // 2^y mod p
    BYTE abNd[24];
    BYTE abK1[20];
    BlowfishContext cipher;
    DWORD cCapsules;
};

struct DriverState {
    DriverConfig config;
    std::vector<DriverRequest> requests;
    std::set<ULONG_PTR> sets;
    std::set<ULONG_PTR> keys;
    std::set<ULONG_PTR> devices;
    LONG cVersionReads;
    SessionState session;
    DWORD dwNextSessionId;
    ULONG_PTR nextHandle;
    uint64_t qwRandom;
};

// Loads the scenario named by the environment on first use.
DriverState& State();

// Appends a request to the record (and to the record file, when one is set).
void Record(DriverRequest request);

// The driver's own random numbers (xorshift, seeded from the clock): nothing the channel uses.
uint32_t DriverRandom();

// Writes a reply into the caller's output buffer as a buffered driver would: a reply longer
// than the buffer fills it and fails with ERROR_MORE_DATA.
BOOL CompleteWithReply(const BYTE* pReply, DWORD cbReply, LPVOID pOut, DWORD cbOut, LPDWORD pcbReturned);

BOOL HandleSession(DriverRequest& request, LPVOID pOut, DWORD cbOut, LPDWORD pcbReturned);
BOOL HandleCapsule(DriverRequest& request, LPVOID pOut, DWORD cbOut, LPDWORD pcbReturned);

}  // namespace SimDriver
