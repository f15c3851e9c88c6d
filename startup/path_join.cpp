#include "path_join.h"

#include <shlwapi.h>
#include <strsafe.h>

BOOL JoinPath(LPWSTR pszOut, LPCWSTR pszFolder, LPCWSTR pszName)
{
    size_t cchFolder = 0, cchName = 0;
    // PathAppendW assumes a MAX_PATH buffer and does not say which bound it failed on: the
    // lengths are checked here first, a separator included.
    if (FAILED(StringCchLengthW(pszFolder, MAX_PATH, &cchFolder)) || cchFolder == 0 ||
        FAILED(StringCchLengthW(pszName, MAX_PATH, &cchName)) || cchName == 0 || cchFolder + 1 + cchName >= MAX_PATH) {
        pszOut[0] = L'\0';
        return FALSE;
    }
    WCHAR szJoined[MAX_PATH];
    if (FAILED(StringCchCopyW(szJoined, MAX_PATH, pszFolder)) || !PathAppendW(szJoined, pszName) ||
        FAILED(StringCchCopyW(pszOut, MAX_PATH, szJoined))) {
        pszOut[0] = L'\0';
        return FALSE;
    }
    return TRUE;
}
