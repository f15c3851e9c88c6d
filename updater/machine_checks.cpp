// The checks that ask Windows itself: version, elevation and power supply. The token and the
// power status go through the seam, since a test machine cannot give us either one at will.
#include "checks.h"
#include "outside.h"
#include "resource.h"

UINT CheckOsVersion()
{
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

UINT CheckElevation()
{
    HANDLE hToken = NULL;
    if (!Outside::OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken))
        return 0;  // we cannot tell, and a normal start is far more likely than a refusal

    DWORD dwElevationType = TokenElevationTypeDefault;
    DWORD cbReturned = 0;
    BOOL bQueried = Outside::GetTokenInformation(hToken, TokenElevationType, &dwElevationType,
                                                 sizeof(dwElevationType), &cbReturned);
    Outside::CloseHandle(hToken);

    // Only the full token of a UAC user means "Run as administrator"; the built-in
    // administrator and machines without UAC have a default token and may go on.
    if (bQueried && dwElevationType == TokenElevationTypeFull)
        return IDS_ERR_RUN_AS_ADMIN_SELECTED;
    return 0;
}

UINT CheckAcPower()
{
    SYSTEM_POWER_STATUS sps;
    ZeroMemory(&sps, sizeof(sps));
    // Undetermined (255) and a failed query let the run go on; the worker asks again before
    // it flashes.
    if (Outside::GetSystemPowerStatus(&sps) && sps.ACLineStatus == 0)
        return IDS_ERR_NO_AC_ADAPTER;
    return 0;
}
