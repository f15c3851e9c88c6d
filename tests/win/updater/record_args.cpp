// Stands in for a program that must (or must not) be started: appends one line
// "<own file name>|<arguments as received>" to the file named by TAPVERK_TEST_RECORD, and,
// when TAPVERK_TEST_RECORD_STARTS names a file, "<own file name>|<start time>" to that one:
// the system time at its start in FILETIME ticks (100 ns since 1601) as a decimal number.
#include <windows.h>
#include <shlwapi.h>
#include <string.h>
#include <strsafe.h>

#include "program_args.h"

namespace {

void AppendUtf8(HANDLE hFile, LPCWSTR psz)
{
    char sz[2048];
    int cb = WideCharToMultiByte(CP_UTF8, 0, psz, -1, sz, sizeof(sz), NULL, NULL);
    DWORD cbWritten = 0;
    if (cb > 1)
        WriteFile(hFile, sz, (DWORD)(cb - 1), &cbWritten, NULL);
}

// Appends "<pszName>|<pszValue>" as one line to the file named by the variable pszVariable.
bool AppendLine(LPCWSTR pszVariable, LPCWSTR pszName, LPCWSTR pszValue)
{
    WCHAR szFile[MAX_PATH] = {};
    DWORD cch = GetEnvironmentVariableW(pszVariable, szFile, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return false;
    HANDLE hFile =
        CreateFileW(szFile, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    AppendUtf8(hFile, pszName);
    AppendUtf8(hFile, L"|");
    AppendUtf8(hFile, pszValue);
    AppendUtf8(hFile, L"\n");
    CloseHandle(hFile);
    return true;
}

}  // namespace

int wmain()
{
    FILETIME ftStart;
    GetSystemTimeAsFileTime(&ftStart);
    WCHAR szSelf[MAX_PATH] = {};
    GetModuleFileNameW(NULL, szSelf, MAX_PATH);
    LPCWSTR pszName = PathFindFileNameW(szSelf);

    WCHAR szStart[32];
    StringCchPrintfW(szStart, 32, L"%llu", ((ULONGLONG)ftStart.dwHighDateTime << 32) | ftStart.dwLowDateTime);
    AppendLine(L"TAPVERK_TEST_RECORD_STARTS", pszName, szStart);
    return AppendLine(L"TAPVERK_TEST_RECORD", pszName, SkipProgramName(GetCommandLineW())) ? 0 : 1;
}
