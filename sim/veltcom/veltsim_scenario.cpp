#include "veltsim_scenario.h"

#include <stdarg.h>
#include <stdlib.h>
#include <strsafe.h>
#include <wchar.h>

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

// A key written "<key>.x86" or "<key>.x64" is read only by that processor's build, and wins
// over the plain key there: under WOW64 the updater's own library and the firmware ID tool's
// can answer differently, so that a test sees which one answered.
static LONG SectionValue(LPCWSTR pszSection, LPCWSTR pszKey, LONG lDefault)
{
    WCHAR szKey[64];
    WCHAR szValue[128];
    LONG lValue = 0;
    if (SUCCEEDED(StringCchPrintfW(szKey, ARRAYSIZE(szKey), L"%s." VELTSIM_PROCESSOR, pszKey))) {
        ReadString(pszSection, szKey, szValue, ARRAYSIZE(szValue));
        if (ParseNumber(szValue, &lValue))
            return lValue;
    }
    ReadString(pszSection, pszKey, szValue, ARRAYSIZE(szValue));
    return ParseNumber(szValue, &lValue) ? lValue : lDefault;
}

LONG ApiValue(LPCWSTR pszKey, LONG lDefault)
{
    return SectionValue(L"api", pszKey, lDefault);
}

void ApiText(LPCWSTR pszKey, LPWSTR pszValue, DWORD cchValue)
{
    ReadString(L"api", pszKey, pszValue, cchValue);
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

static void AppendLine(LPCWSTR pszLog, LPCSTR pszLine)
{
    HANDLE hFile = CreateFileW(pszLog, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    DWORD cbWritten = 0;
    WriteFile(hFile, pszLine, (DWORD)lstrlenA(pszLine), &cbWritten, NULL);
    CloseHandle(hFile);
}

// "Load <processor> <convention> <program>\n": several programs of both processors may share
// one log, and only this line says which build of the library each of them ran.
static void FormatLoadLine(char* pszLine, size_t cchLine)
{
    WCHAR szModule[MAX_PATH];
    DWORD cchModule = GetModuleFileNameW(NULL, szModule, ARRAYSIZE(szModule));
    LPCWSTR pszProgram = L"?";
    if (cchModule > 0 && cchModule < ARRAYSIZE(szModule)) {
        LPCWSTR pszSlash = wcsrchr(szModule, L'\\');
        pszProgram = pszSlash ? pszSlash + 1 : szModule;
    }
    char szProgram[MAX_PATH * 3];
    if (WideCharToMultiByte(CP_UTF8, 0, pszProgram, -1, szProgram, sizeof(szProgram), NULL, NULL) == 0)
        StringCchCopyA(szProgram, ARRAYSIZE(szProgram), "?");
    StringCchPrintfA(pszLine, cchLine, "Load %s %s %s\n", VELTSIM_PROCESSOR, VELTSIM_EXPORT_CALL_NAME, szProgram);
}

// The log this load of the library has written its load line to. COM may call the objects
// from several threads at once.
static WCHAR g_szIntroducedLog[MAX_PATH];
static SRWLOCK g_srwLog = SRWLOCK_INIT;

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

    AcquireSRWLockExclusive(&g_srwLog);
    if (lstrcmpiW(g_szIntroducedLog, szLog) != 0) {
        char szLoad[MAX_PATH * 3 + 32];
        FormatLoadLine(szLoad, ARRAYSIZE(szLoad));
        AppendLine(szLog, szLoad);
        StringCchCopyW(g_szIntroducedLog, ARRAYSIZE(g_szIntroducedLog), szLog);
    }
    AppendLine(szLog, szLine);
    ReleaseSRWLockExclusive(&g_srwLog);
}

}  // namespace VeltSim
