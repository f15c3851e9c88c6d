// Benchmark: one full paint of the notice page, in a window of the real window procedure that
// is created and maximised as the run sequence does it, so it covers the desktop it runs on.
//   bench_paint.exe [repetitions]
// Prints the client size, the clip box of the window's device context (the part of the window
// that really gets drawn), and for each kind of repaint the minimum and median wall time of one
// repaint and the thread CPU time of the loop divided by the repetitions. Measures only: nothing is asserted.
#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "app_state.h"
#include "bench_common.h"
#include "main_window.h"

namespace {

void Pump(DWORD dwMs)
{
    const ULONGLONG tEnd = GetTickCount64() + dwMs;
    do {
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (dwMs > 0)
            MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount64() < tEnd);
}

// Repaints the window nReps times with the given RedrawWindow flags; prints min and median
// wall time of one repaint and the mean thread CPU time per repaint.
void Measure(HWND hWnd, const char* pszWhat, UINT uFlags, int nReps)
{
    for (int i = 0; i < 3; ++i) {  // warm-up: fonts and glyph caches
        RedrawWindow(hWnd, NULL, NULL, uFlags);
        Pump(0);
    }
    std::vector<double> ms;
    ms.reserve((size_t)nReps);
    // The thread's CPU time is read over the whole loop: its clock ticks are too coarse for
    // one repaint.
    const ULONGLONG cpu0 = BenchThreadCpu100ns();
    for (int i = 0; i < nReps; ++i) {
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        RedrawWindow(hWnd, NULL, NULL, uFlags);
        GdiFlush();
        QueryPerformanceCounter(&t1);
        ms.push_back(BenchMs(t0, t1));
        Pump(0);  // what the window posted to itself is handled outside the timed part
    }
    const ULONGLONG cpu = BenchThreadCpu100ns() - cpu0;
    printf("%s: reps=%d min_ms=%.2f median_ms=%.2f max_ms=%.2f cpu_mean_ms=%.2f\n", pszWhat, nReps,
           *std::min_element(ms.begin(), ms.end()), BenchMedian(ms), *std::max_element(ms.begin(), ms.end()),
           (double)cpu / 10000.0 / nReps);
    fflush(stdout);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int nReps = 100;
    if (argv && argc >= 2)
        nReps = _wtoi(argv[1]);
    if (argv)
        LocalFree(argv);
    if (nReps < 1)
        nReps = 1;

    g_hInstance = hInstance;
    INITCOMMONCONTROLSEX icc = { sizeof(icc), ICC_WIN95_CLASSES };
    InitCommonControlsEx(&icc);
    HWND hWnd = CreateMainWindow(hInstance);
    if (!hWnd)
        return 4;
    Pump(300);

    RECT rcClient, rcClip;
    GetClientRect(hWnd, &rcClient);
    SetRectEmpty(&rcClip);
    HDC hdc = GetDC(hWnd);
    if (hdc) {
        GetClipBox(hdc, &rcClip);
        ReleaseDC(hWnd, hdc);
    }
    printf("process=%s page=%d client=%ldx%ld drawn=%ldx%ld\n", BenchProcessKind(GetCurrentProcess()), g_nPage,
           rcClient.right, rcClient.bottom, rcClip.right - rcClip.left, rcClip.bottom - rcClip.top);
    fflush(stdout);

    // The page itself: background erase and WM_PAINT of the main window.
    Measure(hWnd, "notice_page", RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW, nReps);
    // The page with its two owner-drawn buttons, as after an uncovering of the whole window.
    Measure(hWnd, "notice_page_with_buttons", RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN, nReps);

    DestroyWindow(hWnd);
    Pump(100);
    return 0;
}
