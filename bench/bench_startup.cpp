// Benchmark: time from the start of a whole tapverk run to its notice page being painted.
//   bench_startup.exe <tapverk.exe> [runs] [pause-ms]
// Each run starts the program (its environment is this program's: the caller names the
// simulated notebook there) and stamps the time just before CreateProcessW. It then polls every
// millisecond for the main window, and once the window exists asks its user-interface thread
// with a sent WM_NULL: the answer comes when that thread has reached its message loop, that is
// after the run sequence's UpdateWindow has painted the notice page; the window's update
// region must then be empty. That moment is "painted". The run is then ended as the user's No
// ends it (nothing staged is left) and the next run starts.
// Prints each run and the minimum and median of "painted" and of "painted" minus the pauses
// that staging makes (pause-ms, 1000 unless given). Measures only: nothing is asserted.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include <strsafe.h>

#include "bench_common.h"
#include "main_window_class.h"

namespace {

const WPARAM kIdNo = 1001;  // the No button's command: on the notice page it ends the run

// One run; returns false when no notice page was seen.
bool OneRun(LPCWSTR pszExe, double* pFoundMs, double* pPaintedMs, const char** ppszKind)
{
    LARGE_INTEGER t0, t1;
    WCHAR szCmd[MAX_PATH + 3];
    if (FAILED(StringCchPrintfW(szCmd, ARRAYSIZE(szCmd), L"\"%s\"", pszExe)))
        return false;
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));

    QueryPerformanceCounter(&t0);
    if (!CreateProcessW(pszExe, szCmd, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        printf("cannot start the program (error %lu)\n", GetLastError());
        return false;
    }
    *ppszKind = BenchProcessKind(pi.hProcess);

    bool bSeen = false;
    HWND hWnd = NULL;
    for (int i = 0; i < 120000 && !hWnd; ++i) {
        HWND h = FindWindowW(MAIN_WINDOW_CLASS, NULL);
        if (h && IsWindowVisible(h))
            hWnd = h;
        else if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0)
            break;
    }
    if (hWnd) {
        QueryPerformanceCounter(&t1);
        *pFoundMs = BenchMs(t0, t1);
        for (int i = 0; i < 1000; ++i) {
            DWORD_PTR dwResult = 0;
            if (!SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &dwResult))
                break;
            if (!GetUpdateRect(hWnd, NULL, FALSE)) {
                QueryPerformanceCounter(&t1);
                *pPaintedMs = BenchMs(t0, t1);
                bSeen = true;
                break;
            }
            Sleep(1);
        }
        PostMessageW(hWnd, WM_COMMAND, kIdNo, 0);
    }

    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        printf("the program did not end; ending it\n");
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 10000);
    }
    DWORD dwExit = 0;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    if (!bSeen)
        printf("no notice page (exit code %lu)\n", dwExit);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return bSeen;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_startup <tapverk.exe> [runs] [pause-ms]\n");
        return 2;
    }
    const int nRuns = argc >= 3 ? _wtoi(argv[2]) : 5;
    const double pauseMs = argc >= 4 ? (double)_wtoi(argv[3]) : 1000.0;
    std::vector<double> painted, net;
    for (int r = 0; r < nRuns; ++r) {
        double found = 0, ms = 0;
        const char* pszKind = "?";
        if (OneRun(argv[1], &found, &ms, &pszKind)) {
            painted.push_back(ms);
            net.push_back(ms - pauseMs);
            printf("run %d: program=%s window_ms=%.1f painted_ms=%.1f without_pauses_ms=%.1f\n", r + 1, pszKind, found,
                   ms, ms - pauseMs);
        } else {
            printf("run %d: failed\n", r + 1);
        }
        fflush(stdout);
        Sleep(500);
    }
    if (painted.empty())
        return 1;
    printf("start_to_notice_painted: runs=%u min_ms=%.1f median_ms=%.1f\n", (unsigned)painted.size(),
           *std::min_element(painted.begin(), painted.end()), BenchMedian(painted));
    printf("start_to_notice_painted_without_pauses: pauses_ms=%.0f min_ms=%.1f median_ms=%.1f\n", pauseMs,
           *std::min_element(net.begin(), net.end()), BenchMedian(net));
    return 0;
}
