#include "report_output.h"

#include <strsafe.h>

#include "console_app.h"

CReportOutput::CReportOutput() : _hOut(NULL), _bConsole(FALSE), _bFailed(FALSE)
{
}

void CReportOutput::Open(DWORD nStdHandle)
{
    _hOut = GetStdHandle(nStdHandle);
    if (_hOut == NULL || _hOut == INVALID_HANDLE_VALUE) {
        _hOut = NULL;
        return;
    }
    DWORD dwMode = 0;
    _bConsole = GetConsoleMode(_hOut, &dwMode);
    if (_bConsole || GetFileType(_hOut) != FILE_TYPE_DISK)
        return;
    // Only a file that starts with us gets the mark: appended (>>) to a file that has text
    // already, a mark in the middle would show as a stray character.
    LARGE_INTEGER liZero, liPosition;
    liZero.QuadPart = 0;
    if (SetFilePointerEx(_hOut, liZero, &liPosition, FILE_CURRENT) && liPosition.QuadPart == 0 &&
        !WriteAllBytes(_hOut, "\xEF\xBB\xBF", 3))
        _bFailed = TRUE;
}

BOOL CReportOutput::Write(LPCWSTR pszText)
{
    if (!WriteWhole(pszText)) {
        _bFailed = TRUE;
        return FALSE;
    }
    return TRUE;
}

BOOL CReportOutput::WriteWhole(LPCWSTR pszText)
{
    if (_hOut == NULL)
        return FALSE;
    size_t cch = 0;
    if (FAILED(StringCchLengthW(pszText, STRSAFE_MAX_CCH, &cch)) || cch == 0)
        return cch == 0;
    if (_bConsole) {
        // The console may take part of the text: the rest goes on from there.
        while (cch > 0) {
            DWORD cchNow = cch > 0x4000 ? 0x4000 : (DWORD)cch;
            DWORD cchWritten = 0;
            if (!WriteConsoleW(_hOut, pszText, cchNow, &cchWritten, NULL) || cchWritten == 0 || cchWritten > cchNow)
                return FALSE;
            pszText += cchWritten;
            cch -= cchWritten;
        }
        return TRUE;
    }
    // The report's lines are short; a longer text goes out in pieces that end on a whole
    // character (never between the two halves of a surrogate pair).
    const int cchPiece = 512;
    char szBytes[cchPiece * 3];
    while (cch > 0) {
        int cchNow = (cch > (size_t)cchPiece) ? cchPiece : (int)cch;
        if (cchNow < (int)cch && IS_HIGH_SURROGATE(pszText[cchNow - 1]))
            --cchNow;
        int cbBytes = WideCharToMultiByte(CP_UTF8, 0, pszText, cchNow, szBytes, (int)sizeof(szBytes), NULL, NULL);
        if (cbBytes <= 0 || !WriteAllBytes(_hOut, szBytes, (DWORD)cbBytes))
            return FALSE;
        pszText += cchNow;
        cch -= (size_t)cchNow;
    }
    return TRUE;
}

BOOL CReportOutput::WriteLine(LPCWSTR pszText)
{
    BOOL bWritten = Write(pszText);
    return Write(L"\r\n") && bWritten;
}
