// The mark a planted file leaves: "<path of hModule><pszSuffix>", holding the path of the
// program that loaded or ran it and its command line.
#pragma once

#include <windows.h>

inline void WritePlantMark(HMODULE hModule, LPCWSTR pszSuffix)
{
    WCHAR szMark[MAX_PATH + 16];
    DWORD cch = GetModuleFileNameW(hModule, szMark, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH)
        return;
    lstrcatW(szMark, pszSuffix);
    HANDLE hFile = CreateFileW(szMark, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return;
    WCHAR szProgram[MAX_PATH] = {};
    GetModuleFileNameW(NULL, szProgram, MAX_PATH);
    char sz[3 * MAX_PATH + 4096];
    int cb = WideCharToMultiByte(CP_UTF8, 0, szProgram, -1, sz, MAX_PATH * 3, NULL, NULL);
    DWORD cbWritten = 0;
    if (cb > 1) {
        sz[cb - 1] = '\n';
        WriteFile(hFile, sz, (DWORD)cb, &cbWritten, NULL);
    }
    cb = WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, sz, sizeof(sz), NULL, NULL);
    if (cb > 1)
        WriteFile(hFile, sz, (DWORD)(cb - 1), &cbWritten, NULL);
    CloseHandle(hFile);
}
