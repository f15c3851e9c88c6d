// Runs the touchpad check round after round in one process, loading the build of the vendor
// library that lies beside the probe by its full path and freeing it each time, with the scenario (VELTSIM_SCENARIO) moving the touchpad between three
// outcomes. If the call of VeltCreateAPI left the stack unbalanced, the check would return
// through a wrong address or hand back callee-saved registers with wrong contents. The values
// below live across every check, in callee-saved registers and in this frame (the i686 build
// keeps the round, both sums and the scenario path in edi, ebx, esi and ebp), so such a
// corruption crashes the process or changes them.
// Argument: the number of rounds. Exit code: that number when every round had the right
// outcome and nothing held across the checks changed; fewer when outcomes were wrong;
// TOUCHPAD_LOOP_CORRUPTED when held values changed.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "checks.h"
#include "resource.h"

#define TOUCHPAD_LOOP_CORRUPTED 0x7FFF

// Round i: touchpad enabled, switched off, or seen on the raw SMBus connection.
static UINT PrepareRound(LPCWSTR pszScenario, DWORD i)
{
    DWORD dwKind = i % 3;
    WritePrivateProfileStringW(L"device0", L"disabled", dwKind == 1 ? L"1" : L"0", pszScenario);
    WritePrivateProfileStringW(L"device0", L"smbus", dwKind == 2 ? L"1" : L"0", pszScenario);
    return dwKind == 0 ? 0 : dwKind == 1 ? IDS_ERR_TOUCHPAD_DISABLED : IDS_ERR_SMBUS_DRIVER_DISABLED;
}

int wmain(int argc, wchar_t** argv)
{
    WCHAR szScenario[MAX_PATH];
    DWORD cch = GetEnvironmentVariableW(L"VELTSIM_SCENARIO", szScenario, MAX_PATH);
    if (argc < 2 || cch == 0 || cch >= MAX_PATH)
        return -1;
    DWORD cRounds = wcstoul(argv[1], NULL, 10);
    WCHAR szLibrary[MAX_PATH];
    DWORD cchSelf = GetModuleFileNameW(NULL, szLibrary, MAX_PATH);
    if (cchSelf == 0 || cchSelf >= MAX_PATH || wcsrchr(szLibrary, L'\\') == NULL)
        return -1;
    wcsrchr(szLibrary, L'\\')[1] = L'\0';
    if (wcslen(szLibrary) + wcslen(TOUCHPAD_LIBRARY_NAME) >= MAX_PATH)
        return -1;
    wcscat(szLibrary, TOUCHPAD_LIBRARY_NAME);

    // A guard in this frame and a running sum beside its twin computed without the checks.
    volatile DWORD adwGuard[4] = { 0x5A5A0001, 0xA5A50002, 0x5A5A0003, 0xA5A50004 };
    DWORD dwSum = 0x13572468;
    DWORD dwTwin = 0x13572468;
    DWORD cRight = 0;
    for (DWORD i = 0; i < cRounds; ++i) {
        UINT uExpected = PrepareRound(szScenario, i);
        BOOL bNotListed = TRUE;
        HMODULE hLibrary = LoadLibraryW(szLibrary);
        UINT uOutcome = hLibrary ? CheckTouchpadLibrary(hLibrary, &bNotListed) : 0xFFFF;
        if (hLibrary)
            FreeLibrary(hLibrary);
        if (uOutcome == uExpected && !bNotListed)
            ++cRight;
        dwSum = dwSum * 33 + uOutcome + i;
        dwTwin = dwTwin * 33 + uExpected + i;
    }
    BOOL bGuardIntact = adwGuard[0] == 0x5A5A0001 && adwGuard[1] == 0xA5A50002 && adwGuard[2] == 0x5A5A0003 &&
                        adwGuard[3] == 0xA5A50004;
    if (!bGuardIntact || (cRight == cRounds && dwSum != dwTwin))
        return TOUCHPAD_LOOP_CORRUPTED;
    return (int)cRight;
}
