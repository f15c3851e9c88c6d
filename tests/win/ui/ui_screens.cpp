// Shows the main window on one page for a screenshot: ui_screens.exe <page 0-4> <ready file>.
// The window is created as the run sequence creates it; the page is set the way the window
// itself would set it, without a worker. When the page has been painted the program writes
// the ready file (client size and timing of one full repaint), then waits until the file is
// deleted and closes the window.
#include <windows.h>
#include <commctrl.h>

#include "app_state.h"
#include "main_window.h"

#include <strsafe.h>

namespace {

void Pump(DWORD dwMs, HWND hWnd)
{
    const ULONGLONG tEnd = GetTickCount64() + dwMs;
    while (GetTickCount64() < tEnd) {
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return;
            if (IsDialogMessageW(hWnd, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
}

void ForcePage(int nPage)
{
    g_nPage = nPage;
    const bool bYesNo = nPage == PAGE_NOTICE || nPage == PAGE_COMPLETED;
    const bool bOk = nPage == PAGE_FAILED || nPage == PAGE_RETRY;
    const bool bBar = nPage == PAGE_UPDATING || nPage == PAGE_COMPLETED || nPage == PAGE_RETRY;
    ShowWindow(g_hBtnYes, bYesNo ? SW_SHOW : SW_HIDE);
    ShowWindow(g_hBtnNo, bYesNo ? SW_SHOW : SW_HIDE);
    ShowWindow(g_hBtnOk, bOk ? SW_SHOW : SW_HIDE);
    ShowWindow(g_hProgress, bBar ? SW_SHOW : SW_HIDE);
    SendMessageW(g_hProgress, PBM_SETPOS, nPage == PAGE_UPDATING ? 120 : 300, 0);
    if (nPage == PAGE_COMPLETED)
        SetFocus(g_hBtnYes);
    else if (bOk)
        SetFocus(g_hBtnOk);
    else if (nPage == PAGE_NOTICE)
        SetFocus(g_hBtnNo);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3)
        return 2;
    const int nPage = _wtoi(argv[1]);
    LPCWSTR pszReady = argv[2];

    g_hInstance = hInstance;
    INITCOMMONCONTROLSEX icc = { sizeof(icc), ICC_WIN95_CLASSES };
    InitCommonControlsEx(&icc);
    HWND hWnd = CreateMainWindow(hInstance);
    if (!hWnd)
        return 3;
    Pump(300, hWnd);
    ForcePage(nPage);

    // One full repaint of the page, timed; then let the buttons and the bar paint too.
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    RedrawWindow(hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    QueryPerformanceCounter(&t1);
    Pump(700, hWnd);

    RECT rc;
    GetClientRect(hWnd, &rc);
    char szInfo[128];
    StringCchPrintfA(szInfo, 128, "client=%ldx%ld paint_ms=%.1f\n", rc.right, rc.bottom,
                     (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)f.QuadPart);
    HANDLE h = CreateFileW(pszReady, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, CREATE_ALWAYS, 0, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD cb = 0;
        size_t cch = 0;
        StringCchLengthA(szInfo, 128, &cch);
        WriteFile(h, szInfo, (DWORD)cch, &cb, NULL);
        CloseHandle(h);
    }
    for (int i = 0; i < 600 && GetFileAttributesW(pszReady) != INVALID_FILE_ATTRIBUTES; ++i)
        Pump(100, hWnd);
    DestroyWindow(hWnd);
    LocalFree(argv);
    return 0;
}
