/*
 * Makes one pass over the top-level windows and stops at the first visible dialog that is not the
 * expected one. Its caption and the text of its static controls are gathered into fixed buffers
 * and printed as one line, and only then is the box told to close. The callbacks share no globals:
 * each gets its state through lParam.
 */
#include "box_watch.h"

#include <stdio.h>
#include <wchar.h>

#include <strsafe.h>

namespace {

struct BoxSearch {
    LPCWSTR pszExpectedCaption;
    HWND hFound;
};

BOOL CALLBACK OnTopWindow(HWND hWnd, LPARAM lParam)
{
    BoxSearch* pSearch = (BoxSearch*)lParam;
    WCHAR szClass[16] = {}, szCaption[256] = {};
    GetClassNameW(hWnd, szClass, ARRAYSIZE(szClass));
    if (wcscmp(szClass, L"#32770") != 0 || !IsWindowVisible(hWnd))
        return TRUE;
    GetWindowTextW(hWnd, szCaption, ARRAYSIZE(szCaption));
    // A NULL expected caption skips this test, so even an untitled dialog counts as unexpected.
    if (pSearch->pszExpectedCaption && wcscmp(szCaption, pSearch->pszExpectedCaption) == 0)
        return TRUE;
    pSearch->hFound = hWnd;
    return FALSE;
}

struct BoxText {
    WCHAR sz[2048];
};

// A message box holds its text in one static control; other dialogs may spread it over several.
BOOL CALLBACK OnChild(HWND hChild, LPARAM lParam)
{
    BoxText* pText = (BoxText*)lParam;
    WCHAR szClass[16] = {}, szPart[1024] = {};
    GetClassNameW(hChild, szClass, ARRAYSIZE(szClass));
    // A static without text, such as one showing an icon, is passed over so that it adds no stray
    // separator.
    if (_wcsicmp(szClass, L"Static") != 0 || GetWindowTextW(hChild, szPart, ARRAYSIZE(szPart)) <= 0)
        return TRUE;
    if (pText->sz[0] != L'\0')
        StringCchCatW(pText->sz, ARRAYSIZE(pText->sz), L" / ");
    StringCchCatW(pText->sz, ARRAYSIZE(pText->sz), szPart);
    return TRUE;
}

void PrintUtf8(LPCWSTR psz)
{
    char sz[8192] = {};
    // The count includes the terminator, so 1 means empty and 0 failure. The longest text, 2047
    // characters, needs at most 6142 bytes and fits.
    if (WideCharToMultiByte(CP_UTF8, 0, psz, -1, sz, sizeof(sz), NULL, NULL) > 1)
        fputs(sz, stdout);
}

}  // namespace

BOOL ReportUnexpectedBox(LPCWSTR pszExpectedCaption)
{
    BoxSearch search = { pszExpectedCaption, NULL };
    // EnumWindows also returns FALSE when the callback stops it, so hFound alone tells the
    // outcome.
    EnumWindows(OnTopWindow, (LPARAM)&search);
    if (!search.hFound)
        return FALSE;
    Sleep(200);  // let the box finish creating its controls
    WCHAR szCaption[256] = {};
    GetWindowTextW(search.hFound, szCaption, ARRAYSIZE(szCaption));
    BoxText text = {};
    EnumChildWindows(search.hFound, OnChild, (LPARAM)&text);
    // One line for the scripts' reports: line ends become spaces, trailing ones go.
    size_t cch = 0;
    for (WCHAR* p = text.sz; *p; ++p, ++cch)
        if (*p == L'\r' || *p == L'\n')
            *p = L' ';
    // "Failed.\r\n" has become "Failed." and two spaces; cch drops from 9 to 7.
    while (cch > 0 && text.sz[cch - 1] == L' ')
        text.sz[--cch] = L'\0';
    fputs("unexpected box '", stdout);
    PrintUtf8(szCaption);
    fputs("': ", stdout);
    PrintUtf8(text.sz);
    fputs("\n", stdout);
    fflush(stdout);
    // Posted, not sent, so a hung box cannot block the probe.
    PostMessageW(search.hFound, WM_CLOSE, 0, 0);
    return TRUE;
}
