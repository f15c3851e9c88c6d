// The checks that ask Windows itself: version, elevation and power supply. The token and the
// power status go through the seam, since a test machine cannot give us either one at will.
#include "checks.h"
#include "outside.h"
#include "resource.h"

// The version Windows itself reports, whatever the program's manifest: for the reading only.
static void ReadWindowsVersion(CheckReading* pReading)
{
    if (pReading == NULL)
        return;
    typedef LONG(WINAPI * PFN_RtlGetVersion)(OSVERSIONINFOEXW*);
    HMODULE hNtdll = GetModuleHandleW(L"ntdll.dll");
    PFN_RtlGetVersion pfnGetVersion =
        hNtdll != NULL ? (PFN_RtlGetVersion)(void*)GetProcAddress(hNtdll, "RtlGetVersion") : NULL;
    OSVERSIONINFOEXW osvi;
    ZeroMemory(&osvi, sizeof(osvi));
    osvi.dwOSVersionInfoSize = sizeof(osvi);
    if (pfnGetVersion == NULL || pfnGetVersion(&osvi) != 0) {
        SetCheckReading(pReading, L"Windows version not read");
        return;
    }
    SetCheckReading(pReading, L"Windows %lu.%lu.%lu SP%u", osvi.dwMajorVersion, osvi.dwMinorVersion,
                    osvi.dwBuildNumber, (UINT)osvi.wServicePackMajor);
}

UINT CheckOsVersion(CheckReading* pReading)
{
    ReadWindowsVersion(pReading);

    OSVERSIONINFOEXW osvi;
    ZeroMemory(&osvi, sizeof(osvi));
    osvi.dwOSVersionInfoSize = sizeof(osvi);
    osvi.dwMajorVersion = 6;
    osvi.dwMinorVersion = 1;
    osvi.wServicePackMajor = 0;

    DWORDLONG dwlMask = 0;
    dwlMask = VerSetConditionMask(dwlMask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    dwlMask = VerSetConditionMask(dwlMask, VER_MINORVERSION, VER_GREATER_EQUAL);
    dwlMask = VerSetConditionMask(dwlMask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);

    if (!VerifyVersionInfoW(&osvi, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, dwlMask))
        return IDS_ERR_UNSUPPORTED_OS;
    return 0;
}

UINT CheckElevation(CheckReading* pReading)
{
    HANDLE hToken = NULL;
    if (!Outside::OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
        SetCheckReading(pReading, L"token not opened: not a refusal");
        return 0;  // we cannot tell, and a normal start is far more likely than a refusal
    }

    DWORD dwElevationType = TokenElevationTypeDefault;
    DWORD cbReturned = 0;
    BOOL bQueried = Outside::GetTokenInformation(hToken, TokenElevationType, &dwElevationType,
                                                 sizeof(dwElevationType), &cbReturned);
    Outside::CloseHandle(hToken);
    if (!bQueried)
        SetCheckReading(pReading, L"elevation type not read: not a refusal");
    else
        SetCheckReading(pReading, L"elevation type %lu (%ls)", dwElevationType,
                        dwElevationType == TokenElevationTypeFull      ? L"full token: Run as administrator"
                        : dwElevationType == TokenElevationTypeLimited ? L"limited token"
                                                                       : L"default token");

    // Only the full token of a UAC user means "Run as administrator"; the built-in
    // administrator and machines without UAC have a default token and may go on.
    if (bQueried && dwElevationType == TokenElevationTypeFull)
        return IDS_ERR_RUN_AS_ADMIN_SELECTED;
    return 0;
}

UINT CheckAcPower(CheckReading* pReading)
{
    SYSTEM_POWER_STATUS sps;
    ZeroMemory(&sps, sizeof(sps));
    // Undetermined (255) and a failed query let the run go on; the worker asks again before
    // it flashes.
    if (!Outside::GetSystemPowerStatus(&sps)) {
        SetCheckReading(pReading, L"power status not read: not a refusal");
        return 0;
    }
    SetCheckReading(pReading, L"AC line %u (%ls), battery flag 0x%02X", (UINT)sps.ACLineStatus,
                    sps.ACLineStatus == 0 ? L"offline" : sps.ACLineStatus == 1 ? L"online" : L"unknown",
                    (UINT)sps.BatteryFlag);
    if (sps.ACLineStatus == 0)
        return IDS_ERR_NO_AC_ADAPTER;
    return 0;
}
