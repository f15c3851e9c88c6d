// Substitute for the touchpad vendor's reflash tool. It checks what the updater hands it (the
// exact command line, the image in its working folder), waits as long as the scenario says a
// flash takes, and then answers with the scenario's exit code. A successful flash changes the
// simulated touchpad's firmware build in the scenario file.
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <strsafe.h>

#include "program_args.h"
#include "reflash_sim.h"
#include "veltsim_scenario.h"

namespace {

bool ImageIsExpected()
{
    HRSRC hInfo = FindResourceW(NULL, MAKEINTRESOURCEW(IDR_EXPECTED_IMAGE), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL hRes = hInfo ? LoadResource(NULL, hInfo) : NULL;
    const BYTE* pExpected = hRes ? (const BYTE*)LockResource(hRes) : NULL;
    DWORD cbExpected = hInfo ? SizeofResource(NULL, hInfo) : 0;
    if (pExpected == NULL || cbExpected == 0)
        return false;

    HANDLE hFile = CreateFileW(REFLASH_IMAGE_NAME, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    bool bSame = false;
    LARGE_INTEGER liSize;
    if (GetFileSizeEx(hFile, &liSize) && liSize.QuadPart == (LONGLONG)cbExpected) {
        BYTE* pActual = (BYTE*)HeapAlloc(GetProcessHeap(), 0, cbExpected);
        DWORD cbRead = 0;
        if (pActual != NULL && ReadFile(hFile, pActual, cbExpected, &cbRead, NULL) && cbRead == cbExpected)
            bSame = memcmp(pActual, pExpected, cbExpected) == 0;
        if (pActual != NULL)
            HeapFree(GetProcessHeap(), 0, pActual);
    }
    CloseHandle(hFile);
    return bSame;
}

void RecordRun(LPCWSTR pszScenario)
{
    UINT nRuns = GetPrivateProfileIntW(L"reflash", L"runs", 0, pszScenario);
    WCHAR szRuns[16];
    StringCchPrintfW(szRuns, 16, L"%u", nRuns + 1);
    WritePrivateProfileStringW(L"reflash", L"runs", szRuns, pszScenario);
    WritePrivateProfileStringW(L"reflash", L"ran", L"" VELTSIM_PROCESSOR, pszScenario);
}

// Every touchpad of the scenario gets the new build: devices are the sections [device0],
// [device1], ... as far as they exist (or as many as [api] devices= says).
void InstallNewBuild(LPCWSTR pszScenario)
{
    int cDevices = (int)GetPrivateProfileIntW(L"api", L"devices", -1, pszScenario);
    for (int i = 0; i < 64; ++i) {
        WCHAR szSection[32];
        StringCchPrintfW(szSection, 32, L"device%d", i);
        if (cDevices >= 0) {
            if (i >= cDevices)
                break;
        } else {
            WCHAR szKeys[8] = {};
            if (GetPrivateProfileStringW(szSection, NULL, L"", szKeys, 8, pszScenario) == 0)
                break;
        }
        if (GetPrivateProfileIntW(szSection, L"touchpad", 1, pszScenario) != 0)
            WritePrivateProfileStringW(szSection, L"build", REFLASH_NEW_BUILD, pszScenario);
    }
}

// The moment the tool is done with the touchpad, for whole runs that must see that nothing
// restarted Windows before it.
void RecordEnd(LPCWSTR pszScenario)
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    WCHAR szTime[32];
    StringCchPrintfW(szTime, 32, L"%llu", ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
    WritePrivateProfileStringW(L"reflash", L"ended", szTime, pszScenario);
}

// The checks and the flash; returns the tool's exit code.
int Flash(bool bScenario, LPCWSTR pszScenario)
{
    if (wcscmp(SkipProgramName(GetCommandLineW()), REFLASH_EXPECTED_ARGS) != 0) {
        fwprintf(stderr, L"VeltReflash: unexpected arguments\n");
        return REFLASH_EXIT_BAD_ARGS;
    }
    if (GetFileAttributesW(REFLASH_IMAGE_NAME) == INVALID_FILE_ATTRIBUTES) {
        fwprintf(stderr, L"VeltReflash: image not found in the working folder\n");
        return REFLASH_EXIT_NO_IMAGE;
    }
    if (!ImageIsExpected()) {
        fwprintf(stderr, L"VeltReflash: image content is not the expected one\n");
        return REFLASH_EXIT_BAD_IMAGE;
    }

    UINT nExit = 0;
    if (bScenario) {
        UINT nDurationMs = GetPrivateProfileIntW(L"reflash", L"duration_ms", 0, pszScenario);
        nExit = GetPrivateProfileIntW(L"reflash", L"exit", 0, pszScenario);
        if (nDurationMs > 0)
            Sleep(nDurationMs);
        if (nExit == 0)
            InstallNewBuild(pszScenario);
    }
    return (int)nExit;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    WCHAR szScenario[MAX_PATH] = {};
    DWORD cch = GetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, szScenario, MAX_PATH);
    bool bScenario = cch > 0 && cch < MAX_PATH;
    if (bScenario)
        RecordRun(szScenario);
    int nExit = Flash(bScenario, szScenario);
    if (bScenario)
        RecordEnd(szScenario);
    return nExit;
}
