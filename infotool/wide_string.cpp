/*
 * Keeps a string in one heap block that stays NULL until the first append and grows as needed,
 * with every check and allocation made before the text is copied.
 */
#include "wide_string.h"

#include <strsafe.h>

CWideString::CWideString()
    : _pszData(NULL), _cchLength(0), _cchCapacity(0)
{
}

CWideString::~CWideString()
{
    if (_pszData != NULL)
        HeapFree(GetProcessHeap(), 0, _pszData);
}

void CWideString::Empty()
{
    _cchLength = 0;
    if (_pszData != NULL)
        _pszData[0] = L'\0';
}

BOOL CWideString::Append(LPCWSTR pszText)
{
    size_t cchAdd = 0;
    if (FAILED(StringCchLengthW(pszText, STRSAFE_MAX_CCH, &cchAdd)))
        return FALSE;
    // Leaves room for the terminating zero, so the int sum below cannot pass STRSAFE_MAX_CCH.
    if (cchAdd > (size_t)(STRSAFE_MAX_CCH - 1 - _cchLength))
        return FALSE;
    int cchNeeded = _cchLength + (int)cchAdd + 1;
    if (cchNeeded > _cchCapacity) {
        // Doubling keeps a run of appends linear.
        int cchNew = _cchCapacity < 32 ? 32 : _cchCapacity;
        // With 30 characters held and 5 to add, 36 are needed, so 32 doubles to 64.
        while (cchNew < cchNeeded)
            cchNew = (cchNew > STRSAFE_MAX_CCH / 2) ? STRSAFE_MAX_CCH : cchNew * 2;
        SIZE_T cbNew = (SIZE_T)cchNew * sizeof(WCHAR);
        WCHAR* pszNew = (_pszData == NULL)
            ? (WCHAR*)HeapAlloc(GetProcessHeap(), 0, cbNew)
            : (WCHAR*)HeapReAlloc(GetProcessHeap(), 0, _pszData, cbNew);
        // A failed HeapReAlloc leaves the old block valid, so _pszData still owns it.
        if (pszNew == NULL)
            return FALSE;
        if (_pszData == NULL)
            pszNew[0] = L'\0';
        _pszData = pszNew;
        _cchCapacity = cchNew;
    }
    if (FAILED(StringCchCopyW(_pszData + _cchLength, (size_t)(_cchCapacity - _cchLength), pszText)))
        return FALSE;
    _cchLength += (int)cchAdd;
    return TRUE;
}
