// A growable wide-character string on the process heap.
#pragma once

#include <windows.h>

class CWideString
{
public:
    CWideString();
    ~CWideString();

    // Back to the empty string; keeps the memory for the next appends.
    void Empty();
    // Appends a text; FALSE (and the string unchanged) when memory runs out.
    BOOL Append(LPCWSTR pszText);

    int GetLength() const { return _cchLength; }
    BOOL IsEmpty() const { return _cchLength == 0; }
    // Never NULL; valid until the next change.
    LPCWSTR GetString() const { return _pszData != NULL ? _pszData : L""; }

private:
    CWideString(const CWideString&) = delete;
    CWideString& operator=(const CWideString&) = delete;

    WCHAR* _pszData;
    int _cchLength;     // characters, without the terminating zero
    int _cchCapacity;   // characters, with the terminating zero
};
