// Stands in for a program that must (or must not) be started: appends one line
// "<own file name>|<arguments as received>" to the file named by TAPVERK_TEST_RECORD.
#include <windows.h>
#include <shlwapi.h>
#include <string.h>

namespace {

LPCWSTR SkipProgramName(LPCWSTR psz)
{
    if (*psz == L'"') {
        ++psz;
        while (*psz != L'\0' && *psz != L'"')
            ++psz;
        if (*psz == L'"')
            ++psz;
    } else {
        while (*psz != L'\0' && *psz != L' ' && *psz != L'\t')
            ++psz;
    }
    while (*psz == L' ' || *psz == L'\t')
        ++psz;
    return psz;
}

void AppendUtf8(HANDLE hFile, LPCWSTR psz)
{
    char sz[2048];
    int cb = WideCharToMultiByte(CP_UTF8, 0, psz, -1, sz, sizeof(sz), NULL, NULL);
    DWORD cbWritten = 0;
    if (cb > 1)
        WriteFile(hFile, sz, (DWORD)(cb - 1), &cbWritten, NULL);
}

}  // namespace

int wmain()
{
    WCHAR szRecord[MAX_PATH] = {};
    DWORD cch = GetEnvironmentVariableW(L"TAPVERK_TEST_RECORD", szRecord, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return 1;
    WCHAR szSelf[MAX_PATH] = {};
    GetModuleFileNameW(NULL, szSelf, MAX_PATH);
    HANDLE hFile = CreateFileW(szRecord, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return 1;
    AppendUtf8(hFile, PathFindFileNameW(szSelf));
    AppendUtf8(hFile, L"|");
    AppendUtf8(hFile, SkipProgramName(GetCommandLineW()));
    AppendUtf8(hFile, L"\n");
    CloseHandle(hFile);
    return 0;
}
