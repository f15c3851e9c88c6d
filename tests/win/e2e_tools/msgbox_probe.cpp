// Reads back what a message box shows. Usage:
//   msgbox_probe <caption> <wait-ms> [press]
// Waits up to wait-ms for a dialog box (class #32770) with that caption, prints its message
// text as UTF-8 (line feeds as they are, no line end added) and, with "press", presses its OK
// button. Exit code: 0 found, 1 not found, 2 bad arguments, 3 at once when a dialog box under
// another caption shows meanwhile, named on standard output instead (box_watch.h).
//   msgbox_probe <caption> count
// prints how many such boxes exist right now.
//   msgbox_probe focus <window class> <control id> <wait-ms>
// waits until a visible top-level window of that class has the keyboard focus on its visible
// child control of that id (exit code 0), or the time is up (1), or a dialog box shows (3).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "box_text.h"
#include "box_watch.h"

namespace {

struct Search {
    LPCWSTR pszCaption;
    HWND hFound;
    int cFound;
};

BOOL CALLBACK OnTopWindow(HWND hWnd, LPARAM lParam)
{
    Search* pSearch = (Search*)lParam;
    WCHAR szClass[16] = {}, szText[256] = {};
    GetClassNameW(hWnd, szClass, 16);
    GetWindowTextW(hWnd, szText, 256);
    if (wcscmp(szClass, L"#32770") == 0 && wcscmp(szText, pSearch->pszCaption) == 0 && IsWindowVisible(hWnd)) {
        if (pSearch->hFound == NULL)
            pSearch->hFound = hWnd;
        ++pSearch->cFound;
    }
    return TRUE;
}

Search FindBoxes(LPCWSTR pszCaption)
{
    Search search = { pszCaption, NULL, 0 };
    EnumWindows(OnTopWindow, (LPARAM)&search);
    return search;
}

void PrintUtf8(LPCWSTR psz)
{
    int cb = WideCharToMultiByte(CP_UTF8, 0, psz, -1, NULL, 0, NULL, NULL);
    if (cb <= 1)
        return;
    char* p = (char*)malloc(cb);
    WideCharToMultiByte(CP_UTF8, 0, psz, -1, p, cb, NULL, NULL);
    fwrite(p, 1, cb - 1, stdout);
    fflush(stdout);
    free(p);
}

bool FocusIsOn(LPCWSTR pszClass, int nId)
{
    HWND hWnd = FindWindowW(pszClass, NULL);
    if (hWnd == NULL || !IsWindowVisible(hWnd))
        return false;
    GUITHREADINFO gti;
    ZeroMemory(&gti, sizeof(gti));
    gti.cbSize = sizeof(gti);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(hWnd, NULL), &gti) || gti.hwndFocus == NULL)
        return false;
    return GetParent(gti.hwndFocus) == hWnd && GetDlgCtrlID(gti.hwndFocus) == nId && IsWindowVisible(gti.hwndFocus);
}

int WaitForFocus(LPCWSTR pszClass, int nId, DWORD dwWait)
{
    DWORD dwStart = GetTickCount();
    while (!FocusIsOn(pszClass, nId)) {
        if (ReportUnexpectedBox(NULL))
            return PROBE_UNEXPECTED_BOX;
        if (GetTickCount() - dwStart > dwWait)
            return 1;
        Sleep(100);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 5 && wcscmp(argv[1], L"focus") == 0)
        return WaitForFocus(argv[2], _wtoi(argv[3]), (DWORD)_wtoi(argv[4]));
    if (argc < 3)
        return 2;
    if (wcscmp(argv[2], L"count") == 0) {
        printf("%d", FindBoxes(argv[1]).cFound);
        return 0;
    }
    DWORD dwWait = (DWORD)_wtoi(argv[2]);
    bool bPress = argc >= 4 && wcscmp(argv[3], L"press") == 0;

    DWORD dwStart = GetTickCount();
    HWND hBox = NULL;
    for (;;) {
        hBox = FindBoxes(argv[1]).hFound;
        if (hBox != NULL || GetTickCount() - dwStart > dwWait)
            break;
        if (ReportUnexpectedBox(argv[1]))
            return PROBE_UNEXPECTED_BOX;
        Sleep(100);
    }
    if (hBox == NULL)
        return 1;
    Sleep(200);  // let the box finish laying out its text

    WCHAR szText[1024] = {};
    GetBoxText(hBox, szText, 1024);
    PrintUtf8(szText);

    if (bPress) {
        HWND hOk = GetDlgItem(hBox, IDOK);
        if (hOk != NULL)
            SendMessageW(hOk, BM_CLICK, 0, 0);
        else
            PostMessageW(hBox, WM_COMMAND, IDOK, 0);
    }
    return 0;
}
