#include "veltsim_scenario.h"

#include <stdarg.h>
#include <stdlib.h>
#include <strsafe.h>

namespace VeltSim {

// Most devices a scenario may describe; enough for any test.
static const int c_cMaxDevices = 32;

// The scenario path, or FALSE when no scenario is named and the built-in one applies.
static BOOL ScenarioPath(WCHAR* pszPath, DWORD cchPath)
{
    DWORD cch = GetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, pszPath, cchPath);
    return cch > 0 && cch < cchPath;
}

static void ReadString(LPCWSTR pszSection, LPCWSTR pszKey, WCHAR* pszValue, DWORD cchValue)
{
    pszValue[0] = L'\0';
    WCHAR szPath[MAX_PATH];
    if (ScenarioPath(szPath, ARRAYSIZE(szPath)))
        GetPrivateProfileStringW(pszSection, pszKey, L"", pszValue, cchValue, szPath);
}

// Decimal with an optional minus sign, or hexadecimal after "0x" taken as 32 raw bits.
static BOOL ParseNumber(LPCWSTR psz, LONG* plValue)
{
    while (*psz == L' ' || *psz == L'\t')
        ++psz;
    WCHAR* pszEnd = NULL;
    if (*psz == L'-') {
        long l = wcstol(psz, &pszEnd, 10);
        if (pszEnd == psz)
            return FALSE;
        *plValue = (LONG)l;
    } else {
        unsigned long ul = wcstoul(psz, &pszEnd, 0);
        if (pszEnd == psz)
            return FALSE;
        *plValue = (LONG)(DWORD)ul;
    }
    return TRUE;
}

static LONG SectionValue(LPCWSTR pszSection, LPCWSTR pszKey, LONG lDefault)
{
    WCHAR szValue[128];
    ReadString(pszSection, pszKey, szValue, ARRAYSIZE(szValue));
    LONG lValue = 0;
    return ParseNumber(szValue, &lValue) ? lValue : lDefault;
}

LONG ApiValue(LPCWSTR pszKey, LONG lDefault)
{
    return SectionValue(L"api", pszKey, lDefault);
}

LONG DeviceValue(int iDevice, LPCWSTR pszKey, LONG lDefault)
{
    WCHAR szPath[MAX_PATH];
    if (!ScenarioPath(szPath, ARRAYSIZE(szPath))) {
        if (iDevice == 0 && lstrcmpW(pszKey, L"build") == 0)
            return VELTSIM_DEFAULT_BUILD;
        return lDefault;
    }
    WCHAR szSection[32];
    StringCchPrintfW(szSection, ARRAYSIZE(szSection), L"device%d", iDevice);
    return SectionValue(szSection, pszKey, lDefault);
}

int DeviceCount()
{
    WCHAR szPath[MAX_PATH];
    if (!ScenarioPath(szPath, ARRAYSIZE(szPath)))
        return 1;
    LONG lCount = ApiValue(L"devices", -1);
    if (lCount >= 0)
        return lCount < c_cMaxDevices ? (int)lCount : c_cMaxDevices;
    int cDevices = 0;
    while (cDevices < c_cMaxDevices) {
        WCHAR szSection[32];
        WCHAR szKeys[64];
        StringCchPrintfW(szSection, ARRAYSIZE(szSection), L"device%d", cDevices);
        // With a NULL key the call lists the section's key names: none means no section.
        if (GetPrivateProfileStringW(szSection, NULL, L"", szKeys, ARRAYSIZE(szKeys), szPath) == 0)
            break;
        ++cDevices;
    }
    return cDevices;
}

void Log(LPCSTR pszFormat, ...)
{
    WCHAR szLog[MAX_PATH];
    ReadString(L"api", L"log", szLog, ARRAYSIZE(szLog));
    if (szLog[0] == L'\0')
        return;

    char szLine[512];
    va_list args;
    va_start(args, pszFormat);
    HRESULT hr = StringCchVPrintfA(szLine, ARRAYSIZE(szLine) - 1, pszFormat, args);
    va_end(args);
    if (FAILED(hr))
        return;
    StringCchCatA(szLine, ARRAYSIZE(szLine), "\n");

    HANDLE hFile = CreateFileW(szLog, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    DWORD cbWritten = 0;
    WriteFile(hFile, szLine, (DWORD)lstrlenA(szLine), &cbWritten, NULL);
    CloseHandle(hFile);
}

}  // namespace VeltSim
