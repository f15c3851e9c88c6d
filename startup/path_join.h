// The one join of a folder and a name.
#pragma once

#include <windows.h>

// pszOut (MAX_PATH characters) becomes pszFolder and pszName joined by one backslash, as
// PathCchCombine would join them, which Windows 7 lacks. FALSE, with pszOut empty, when either
// part is empty or the result would not fit; pszOut may be pszFolder.
BOOL JoinPath(LPWSTR pszOut, LPCWSTR pszFolder, LPCWSTR pszName);
