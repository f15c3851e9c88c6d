// The whole-run scripts' eyes and hands inside the Wine prefix, next to a running tapverk:
//
//   e2e_probe msgbox <out-file> <timeout-ms>
//       waits for a message box, writes "<caption>\n<text>" to out-file as UTF-8 and presses
//       its button; exit 0, or 1 when none came
//   e2e_probe page <notice|updating|completed> <timeout-ms>
//       waits until the update window shows that page (told by its visible controls);
//       exit 0, or 1 with the last state seen on stdout, or 3 at once when a dialog box shows
//       meanwhile, named on stdout (box_watch.h)
//   e2e_probe click <yes|no|ok>
//       presses that button of the update window; exit 0, or 1 without a window
//   e2e_probe gone <timeout-ms>
//       waits until there is no update window; exit 0, or 1, or 3 as for page
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "box_watch.h"
#include "main_window_class.h"

namespace {

const int kIdYes = 1000, kIdNo = 1001, kIdOk = 1002;

struct Found {
    HWND hWnd;
    HWND hText;
    HWND hButton;
};

BOOL CALLBACK FindMessageBox(HWND hWnd, LPARAM lParam)
{
    WCHAR szClass[64] = {};
    GetClassNameW(hWnd, szClass, 64);
    if (wcscmp(szClass, L"#32770") == 0 && IsWindowVisible(hWnd)) {
        ((Found*)lParam)->hWnd = hWnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindParts(HWND hChild, LPARAM lParam)
{
    Found* pFound = (Found*)lParam;
    WCHAR szClass[64] = {};
    GetClassNameW(hChild, szClass, 64);
    if (_wcsicmp(szClass, L"Static") == 0 && GetWindowTextLengthW(hChild) > 0 && !pFound->hText)
        pFound->hText = hChild;
    if (_wcsicmp(szClass, L"Button") == 0 && IsWindowVisible(hChild) && !pFound->hButton)
        pFound->hButton = hChild;
    return TRUE;
}

void WriteUtf8(FILE* f, LPCWSTR psz)
{
    char sz[8192];
    int cb = WideCharToMultiByte(CP_UTF8, 0, psz, -1, sz, sizeof(sz), NULL, NULL);
    if (cb > 1)
        fwrite(sz, 1, cb - 1, f);
}

int MessageBoxCommand(LPCWSTR pszOut, DWORD dwTimeoutMs)
{
    Found found = {};
    for (DWORD dwWaited = 0; dwWaited <= dwTimeoutMs; dwWaited += 100) {
        EnumWindows(FindMessageBox, (LPARAM)&found);
        if (found.hWnd)
            break;
        Sleep(100);
    }
    if (!found.hWnd)
        return 1;
    Sleep(300);  // let the box finish creating its controls
    EnumChildWindows(found.hWnd, FindParts, (LPARAM)&found);

    WCHAR szCaption[512] = {}, szText[4096] = {};
    GetWindowTextW(found.hWnd, szCaption, 512);
    if (found.hText)
        GetWindowTextW(found.hText, szText, 4096);
    FILE* f = _wfopen(pszOut, L"wb");
    if (!f)
        return 2;
    WriteUtf8(f, szCaption);
    fputc('\n', f);
    WriteUtf8(f, szText);
    fclose(f);
    if (found.hButton)
        PostMessageW(found.hButton, BM_CLICK, 0, 0);
    else
        PostMessageW(found.hWnd, WM_COMMAND, IDOK, 0);
    return 0;
}

BOOL Visible(HWND hWnd, int nId)
{
    HWND h = GetDlgItem(hWnd, nId);
    return h && IsWindowVisible(h);
}

BOOL CALLBACK FindProgress(HWND hChild, LPARAM lParam)
{
    WCHAR szClass[64] = {};
    GetClassNameW(hChild, szClass, 64);
    if (_wcsicmp(szClass, PROGRESS_CLASSW) == 0) {
        *(HWND*)lParam = hChild;
        return FALSE;
    }
    return TRUE;
}

// The page, as its controls show it: the notice has Yes and No without the progress bar, the
// progress page the bar alone, the completion page Yes and No over the full bar.
void State(HWND hWnd, char* pszState, size_t cch)
{
    HWND hProgress = NULL;
    EnumChildWindows(hWnd, FindProgress, (LPARAM)&hProgress);
    BOOL bBar = hProgress && IsWindowVisible(hProgress);
    int nPos = hProgress ? (int)SendMessageW(hProgress, PBM_GETPOS, 0, 0) : -1;
    BOOL bYes = Visible(hWnd, kIdYes), bNo = Visible(hWnd, kIdNo), bOk = Visible(hWnd, kIdOk);
    const char* pszPage = "other";
    if (bYes && bNo && !bOk && !bBar)
        pszPage = "notice";
    else if (!bYes && !bNo && !bOk && bBar)
        pszPage = "updating";
    else if (bYes && bNo && !bOk && bBar && nPos > 0)
        pszPage = "completed";
    _snprintf(pszState, cch, "%s (yes=%d no=%d ok=%d bar=%d pos=%d)", pszPage, bYes, bNo, bOk, bBar, nPos);
    pszState[cch - 1] = 0;
}

int PageCommand(LPCWSTR pszPage, DWORD dwTimeoutMs)
{
    char szWanted[32] = {};
    WideCharToMultiByte(CP_UTF8, 0, pszPage, -1, szWanted, sizeof(szWanted), NULL, NULL);
    char szState[160] = "no window";
    for (DWORD dwWaited = 0; dwWaited <= dwTimeoutMs; dwWaited += 100) {
        HWND hWnd = FindWindowW(MAIN_WINDOW_CLASS, NULL);
        if (hWnd && IsWindowVisible(hWnd)) {
            State(hWnd, szState, sizeof(szState));
            if (strncmp(szState, szWanted, strlen(szWanted)) == 0 && szState[strlen(szWanted)] == ' ') {
                printf("%s\n", szState);
                return 0;
            }
        }
        if (ReportUnexpectedBox(NULL))
            return PROBE_UNEXPECTED_BOX;
        Sleep(100);
    }
    printf("%s\n", szState);
    return 1;
}

int ClickCommand(LPCWSTR pszButton)
{
    HWND hWnd = FindWindowW(MAIN_WINDOW_CLASS, NULL);
    if (!hWnd)
        return 1;
    int nId = _wcsicmp(pszButton, L"yes") == 0 ? kIdYes : _wcsicmp(pszButton, L"no") == 0 ? kIdNo : kIdOk;
    HWND hButton = GetDlgItem(hWnd, nId);
    if (!hButton || !IsWindowVisible(hButton))
        return 1;
    PostMessageW(hButton, BM_CLICK, 0, 0);
    return 0;
}

int GoneCommand(DWORD dwTimeoutMs)
{
    for (DWORD dwWaited = 0; dwWaited <= dwTimeoutMs; dwWaited += 100) {
        if (!FindWindowW(MAIN_WINDOW_CLASS, NULL))
            return 0;
        if (ReportUnexpectedBox(NULL))
            return PROBE_UNEXPECTED_BOX;
        Sleep(100);
    }
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 4 && wcscmp(argv[1], L"msgbox") == 0)
        return MessageBoxCommand(argv[2], (DWORD)_wtoi(argv[3]));
    if (argc >= 4 && wcscmp(argv[1], L"page") == 0)
        return PageCommand(argv[2], (DWORD)_wtoi(argv[3]));
    if (argc >= 3 && wcscmp(argv[1], L"click") == 0)
        return ClickCommand(argv[2]);
    if (argc >= 3 && wcscmp(argv[1], L"gone") == 0)
        return GoneCommand((DWORD)_wtoi(argv[2]));
    fprintf(stderr, "usage: e2e_probe msgbox <out> <ms> | page <name> <ms> | click <yes|no|ok> | gone <ms>\n");
    return 2;
}
