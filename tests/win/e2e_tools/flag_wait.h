// The holders' hand-shake with the scripts: the flag file says the hold has begun, and the hold
// lasts until the script deletes it (at most ten minutes).
#pragma once

#include <windows.h>

inline void RaiseFlagAndWait(LPCWSTR pszFlag)
{
    HANDLE hFlag = CreateFileW(pszFlag, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, CREATE_ALWAYS, 0, NULL);
    if (hFlag != INVALID_HANDLE_VALUE)
        CloseHandle(hFlag);
    for (int i = 0; i < 6000 && GetFileAttributesW(pszFlag) != INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
}
