// Shows the main window on one page after another for screenshots:
//   ui_screens.exe <pages> <ready file> [<fitting file>]
// pages is one or more page numbers 0-4 or moments written together ("0", "01234", "01234w").
// The moments are two states of an attempt whose reflash tool may still be writing:
//   q  the progress page while Windows asks to shut down: the window has given its reason for
//      holding the shutdown up, and refuses it
//   w  the failure page after the update time-out, with OK pressed while the tool still runs:
//      OK greyed, waiting for the tool (this program's own process stands in for it)
// The window is created as the run sequence creates it; each page is set the way the window
// itself would set it, without a worker. When a page has been painted the program writes the
// fitting file, if asked (what the window's own text fitting chose for each text of the page and
// its buttons, and the page's problems, tab-separated), then the ready file (client size, the
// system DPI, timing of one full repaint, what the window answered a shutdown query and the
// reason it gave, in UTF-8), and waits until the ready file is deleted before it shows the next
// page or closes the window. One process for several pages spares a start of the program for
// each.
#include <windows.h>
#include <commctrl.h>

#include "app_state.h"
#include "fit_watch.h"
#include "main_window.h"
#include "shutdown_reason.h"
#include "sim_notebook.h"

#include <strsafe.h>

#include <string>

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

const char* const kPageNames[] = { "notice", "updating", "completed", "failed", "retry" };

#define MOMENT_SHUTDOWN_ASKED L'q'
#define MOMENT_OK_WAITING     L'w'

bool IsShot(WCHAR c)
{
    return (c >= L'0' + PAGE_NOTICE && c <= L'0' + PAGE_RETRY) || c == MOMENT_SHUTDOWN_ASKED || c == MOMENT_OK_WAITING;
}

int PageOf(WCHAR c)
{
    if (c == MOMENT_SHUTDOWN_ASKED)
        return PAGE_UPDATING;
    if (c == MOMENT_OK_WAITING)
        return PAGE_FAILED;
    return c - L'0';
}

// The state of an attempt the moment shows, as the window reaches it.
void EnterMoment(HWND hWnd, WCHAR c)
{
    if (c != MOMENT_SHUTDOWN_ASKED && c != MOMENT_OK_WAITING)
        return;
    // The attempt began with the reason; its tool has not been seen to end.
    HoldShutdownWithReason(hWnd);
    if (c == MOMENT_OK_WAITING) {
        HANDLE hSelf = NULL;
        DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &hSelf, SYNCHRONIZE, FALSE, 0);
        g_ReflashProcess.Attach(hSelf);
        SendMessageW(hWnd, WM_COMMAND, IDC_OK, 0);
    }
}

// Back to a window without an attempt, for the next page.
void LeaveMoment(HWND hWnd, WCHAR c)
{
    if (c == MOMENT_OK_WAITING) {
        KillTimer(hWnd, IDT_REFLASH_WATCH);
        g_uTimerReflashWatch = 0;
        g_ReflashProcess.Close();
        EnableWindow(g_hBtnOk, TRUE);
        SetCursor(LoadCursorW(NULL, IDC_ARROW));
    }
    WithdrawShutdownReason(hWnd);
}

// What the window answers Windows' shutdown query, and the reason it gave for holding the
// shutdown up (none: empty), as one line's end.
std::string ShutdownAnswer(HWND hWnd)
{
    const LRESULT lAnswer = SendMessageW(hWnd, WM_QUERYENDSESSION, 0, 0);
    WCHAR szReason[MAX_STR_BLOCKREASON] = {};
    SimNotebook::QueryShutdownReason(hWnd, szReason, MAX_STR_BLOCKREASON);
    char szUtf8[4 * MAX_STR_BLOCKREASON] = {};
    WideCharToMultiByte(CP_UTF8, 0, szReason, -1, szUtf8, (int)sizeof(szUtf8), NULL, NULL);
    char sz[64];
    StringCchPrintfA(sz, 64, "query_end_session=%ld shutdown_reason=", (long)lAnswer);
    return std::string(sz) + szUtf8;
}

bool WriteAll(LPCWSTR pszPath, const std::string& text)
{
    HANDLE h = CreateFileW(pszPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, CREATE_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD cb = 0;
    const BOOL bOk = WriteFile(h, text.data(), (DWORD)text.size(), &cb, NULL);
    CloseHandle(h);
    return bOk && cb == text.size();
}

// One line per text: page, text, max and chosen point size, drawn or only measured, the
// rectangle given and the measured block as placed (left, top, right, bottom), its width and
// height. Then one line per problem of the page.
std::string FittingTable(HWND hWnd, int nPage, int cw, int ch)
{
    std::vector<ControlRect> controls;
    const HWND hControls[] = { g_hBtnYes, g_hBtnNo, g_hBtnOk, g_hProgress };
    for (HWND hControl : hControls) {
        if (!hControl || !IsWindowVisible(hControl))
            continue;
        ControlRect c = { hControl, {} };
        GetWindowRect(hControl, &c.rc);
        MapWindowPoints(NULL, hWnd, (POINT*)&c.rc, 2);
        controls.push_back(c);
    }
    const std::vector<FitRecord> records = FitWatchRecords(hWnd);
    std::string out;
    char sz[256];
    for (const FitRecord& r : records) {
        StringCchPrintfA(sz, 256, "%s\t%s\t%d\t%d\t%s\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\n",
                         kPageNames[nPage], r.strLabel.c_str(), r.nMaxPoint, r.nChosenPoint,
                         r.bMeasureOnly ? "measured" : "drawn", r.rc.left, r.rc.top, r.rc.right, r.rc.bottom,
                         r.rcText.left, r.rcText.top, r.rcText.right, r.rcText.bottom, r.size.cx, r.size.cy);
        out += sz;
    }
    for (const std::string& problem : CheckPageFit(records, hWnd, cw, ch, controls))
        out += std::string("problem\t") + kPageNames[nPage] + "\t" + problem + "\n";
    return out;
}

// One page or moment: painted, reported, and left on screen until the ready file is gone.
void ShowForShot(HWND hWnd, WCHAR cShot, LPCWSTR pszReady, LPCWSTR pszFitting)
{
    const int nPage = PageOf(cShot);
    ForcePage(nPage);
    EnterMoment(hWnd, cShot);

    // One full repaint of the page, timed; then let the buttons and the bar paint too.
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    FitWatchClear();
    RedrawWindow(hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    QueryPerformanceCounter(&t1);
    Pump(700, hWnd);

    RECT rc;
    GetClientRect(hWnd, &rc);
    if (pszFitting)
        WriteAll(pszFitting, FittingTable(hWnd, nPage, rc.right, rc.bottom));
    HDC hdc = GetDC(hWnd);
    const int nDpi = hdc ? GetDeviceCaps(hdc, LOGPIXELSY) : 0;
    if (hdc)
        ReleaseDC(hWnd, hdc);
    char szInfo[128];
    StringCchPrintfA(szInfo, 128, "client=%ldx%ld dpi=%d paint_ms=%.1f ", rc.right, rc.bottom, nDpi,
                     (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)f.QuadPart);
    WriteAll(pszReady, szInfo + ShutdownAnswer(hWnd) + "\n");
    for (int i = 0; i < 600 && GetFileAttributesW(pszReady) != INVALID_FILE_ATTRIBUTES; ++i)
        Pump(100, hWnd);
    LeaveMoment(hWnd, cShot);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3)
        return 2;
    LPCWSTR pszPages = argv[1];
    for (LPCWSTR p = pszPages; *p; ++p)
        if (!IsShot(*p))
            return 2;
    LPCWSTR pszReady = argv[2];
    LPCWSTR pszFitting = argc > 3 ? argv[3] : NULL;

    g_hInstance = hInstance;
    INITCOMMONCONTROLSEX icc = { sizeof(icc), ICC_WIN95_CLASSES };
    InitCommonControlsEx(&icc);
    HWND hWnd = CreateMainWindow(hInstance);
    if (!hWnd)
        return 3;
    Pump(300, hWnd);
    for (LPCWSTR p = pszPages; *p; ++p)
        ShowForShot(hWnd, *p, pszReady, pszFitting);
    DestroyWindow(hWnd);
    LocalFree(argv);
    return 0;
}
