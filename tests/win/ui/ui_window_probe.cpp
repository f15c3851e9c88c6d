// Tells from outside which page the update window shows: ui_window_probe <class> <page> <wait-ms>
// waits until a visible top-level window of that class shows the page (notice, updating,
// completed, retry, failed, and "failed_waiting": the failure page with a pressed OK that waits,
// greyed), or until no such window exists (page "gone"). The page is read from the controls:
// which buttons and whether the progress bar are visible, whether OK is enabled, and where the
// keyboard focus is. Prints the last state seen, with the system DPI that programs of the
// prefix get; exit code 0 when the page was seen, 1 if not, 3 at once when a dialog box shows
// meanwhile, which it names instead (box_watch.h).
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include <strsafe.h>

#include "box_watch.h"

namespace {

struct State {
    bool bWindow;
    int yes, no, ok, okEnabled, bar, pos, focus;
};

bool Visible(HWND h)
{
    return h && (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
}

HWND FindChildOfClass(HWND hParent, LPCWSTR pszClass)
{
    return FindWindowExW(hParent, NULL, pszClass, NULL);
}

State Read(LPCWSTR pszClass)
{
    State s = {};
    HWND hWnd = FindWindowW(pszClass, NULL);
    if (!hWnd || !IsWindowVisible(hWnd))
        return s;
    s.bWindow = true;
    s.yes = Visible(GetDlgItem(hWnd, 1000));
    s.no = Visible(GetDlgItem(hWnd, 1001));
    s.ok = Visible(GetDlgItem(hWnd, 1002));
    s.okEnabled = IsWindowEnabled(GetDlgItem(hWnd, 1002)) ? 1 : 0;
    HWND hBar = FindChildOfClass(hWnd, PROGRESS_CLASSW);
    s.bar = Visible(hBar);
    s.pos = hBar ? (int)SendMessageW(hBar, PBM_GETPOS, 0, 0) : -1;
    GUITHREADINFO gti;
    ZeroMemory(&gti, sizeof(gti));
    gti.cbSize = sizeof(gti);
    DWORD dwThread = GetWindowThreadProcessId(hWnd, NULL);
    s.focus = (GetGUIThreadInfo(dwThread, &gti) && gti.hwndFocus) ? GetDlgCtrlID(gti.hwndFocus) : 0;
    if (gti.hwndFocus == hWnd)
        s.focus = -1;
    return s;
}

const char* PageOf(const State& s)
{
    if (!s.bWindow)
        return "gone";
    if (s.yes && s.no && !s.ok && !s.bar && s.focus == 1001)
        return "notice";
    if (!s.yes && !s.no && !s.ok && s.bar)
        return "updating";
    if (s.yes && s.no && !s.ok && s.bar && s.focus == 1000)
        return "completed";
    if (!s.yes && !s.no && s.ok && s.bar && s.focus == 1002)
        return "retry";
    if (!s.yes && !s.no && s.ok && s.okEnabled && !s.bar && s.focus == 1002)
        return "failed";
    if (!s.yes && !s.no && s.ok && !s.okEnabled && !s.bar && s.focus == -1)
        return "failed_waiting";
    return "other";
}

int SystemDpi()
{
    HDC hdc = GetDC(NULL);
    if (!hdc)
        return 0;
    const int nDpi = GetDeviceCaps(hdc, LOGPIXELSY);
    ReleaseDC(NULL, hdc);
    return nDpi;
}

void Print(const State& s)
{
    printf("%s yes=%d no=%d ok=%d ok_enabled=%d bar=%d pos=%d focus=%d dpi=%d\n", PageOf(s), s.yes, s.no, s.ok,
           s.okEnabled, s.bar, s.pos, s.focus, SystemDpi());
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4)
        return 2;
    char szWant[32] = {};
    WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, szWant, sizeof(szWant), NULL, NULL);
    const ULONGLONG tEnd = GetTickCount64() + (ULONGLONG)_wtoi(argv[3]);
    State s;
    for (;;) {
        s = Read(argv[1]);
        if (strcmp(PageOf(s), szWant) == 0)
            break;
        if (ReportUnexpectedBox(NULL))
            return PROBE_UNEXPECTED_BOX;
        if (GetTickCount64() >= tEnd) {
            Print(s);
            return 1;
        }
        Sleep(20);
    }
    Print(s);
    return 0;
}
