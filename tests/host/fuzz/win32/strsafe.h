// Stand-in (fuzz build only): the bounded string calls the sources use, with their contracts:
// the destination is always terminated, a cut text gives STRSAFE_E_INSUFFICIENT_BUFFER.
// StringCchPrintfW knows the conversions these sources use (%d).
#pragma once

#include <windows.h>

#define STRSAFE_MAX_CCH 2147483647
#define STRSAFE_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007AL)
#define STRSAFE_E_INVALID_PARAMETER ((HRESULT)0x80070057L)

HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
HRESULT StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, ...);
HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcch);
HRESULT StringCchLengthA(LPCSTR psz, size_t cchMax, size_t* pcch);
