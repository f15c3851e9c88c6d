// Benchmark: time from the start of a whole tapverk run to its notice page being painted.
//   bench_startup.exe <tapverk.exe> [runs] [pause-ms] [floor.exe]
// Each run starts the program (its environment is this program's: the caller names the
// simulated notebook there) and stamps the time just before CreateProcessW. It then polls every
// millisecond for the main window, and once the window exists asks its user-interface thread
// with a sent WM_NULL: the answer comes when that thread has reached its message loop, that is
// after the run sequence's UpdateWindow has painted the notice page; the window's update
// region must then be empty. That moment is "painted". The run is then ended as the user's No
// ends it (nothing staged is left) and the next run starts.
// Prints each run and the minimum and median of "painted" and of "painted" minus the pauses
// that staging makes (pause-ms, 1000 unless given). With a floor program (bench_floor.exe, the
// least program of the same shape, whose window has the updater's class) the two run in turn,
// run by run, and each pair gives the ratio of the updater's time without the pauses to the
// floor's, and of their peak working sets at "painted" (the process's peak resident size so
// far, read through its handle). Measures only: nothing is asserted.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include <psapi.h>
#include <strsafe.h>

#include "bench_common.h"
#include "main_window_class.h"
#include "page_draw.h"

namespace {


// One run; returns false when no notice page was seen.
bool OneRun(LPCWSTR pszExe, double* pFoundMs, double* pPaintedMs, double* pPeakKiB, const char** ppszKind)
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
                PROCESS_MEMORY_COUNTERS pmc;
                ZeroMemory(&pmc, sizeof(pmc));
                *pPeakKiB = GetProcessMemoryInfo(pi.hProcess, &pmc, sizeof(pmc)) ? pmc.PeakWorkingSetSize / 1024.0 : 0.0;
                bSeen = true;
                break;
            }
            Sleep(1);
        }
        // The No button's command: on the notice page it ends the run.
        PostMessageW(hWnd, WM_COMMAND, IDC_NO, 0);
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

void PrintSummary(const char* pszWhat, const std::vector<double>& values)
{
    if (values.empty())
        return;
    printf("%s: runs=%u min=%.3f median=%.3f\n", pszWhat, (unsigned)values.size(),
           *std::min_element(values.begin(), values.end()), BenchMedian(values));
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: bench_startup <tapverk.exe> [runs] [pause-ms] [floor.exe]\n");
        return 2;
    }
    const int nRuns = argc >= 3 ? _wtoi(argv[2]) : 5;
    const double pauseMs = argc >= 4 ? (double)_wtoi(argv[3]) : 1000.0;
    LPCWSTR pszFloor = argc >= 5 ? argv[4] : NULL;
    std::vector<double> painted, net, floorMs, timeRatio, peak, floorPeak, peakRatio;
    for (int r = 0; r < nRuns; ++r) {
        double found = 0, ms = 0, kib = 0;
        const char* pszKind = "?";
        const bool bOk = OneRun(argv[1], &found, &ms, &kib, &pszKind);
        if (bOk) {
            painted.push_back(ms);
            net.push_back(ms - pauseMs);
            peak.push_back(kib);
            printf("run %d: program=%s window_ms=%.1f painted_ms=%.1f without_pauses_ms=%.1f peak_kib=%.0f\n", r + 1,
                   pszKind, found, ms, ms - pauseMs, kib);
        } else {
            printf("run %d: failed\n", r + 1);
        }
        fflush(stdout);
        Sleep(500);
        if (pszFloor == NULL)
            continue;
        double floorFound = 0, floorPainted = 0, floorKib = 0;
        if (OneRun(pszFloor, &floorFound, &floorPainted, &floorKib, &pszKind)) {
            floorMs.push_back(floorPainted);
            floorPeak.push_back(floorKib);
            printf("run %d: floor=%s painted_ms=%.1f peak_kib=%.0f", r + 1, pszKind, floorPainted, floorKib);
            if (bOk && floorPainted > 0 && floorKib > 0) {
                timeRatio.push_back((ms - pauseMs) / floorPainted);
                peakRatio.push_back(kib / floorKib);
                printf(" ratio_time=%.3f ratio_peak=%.3f", timeRatio.back(), peakRatio.back());
            }
            printf("\n");
        } else {
            printf("run %d: floor failed\n", r + 1);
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
    PrintSummary("peak_working_set_kib", peak);
    if (pszFloor != NULL) {
        PrintSummary("floor_start_to_painted_ms", floorMs);
        PrintSummary("floor_peak_working_set_kib", floorPeak);
        PrintSummary("ratio_to_floor_time", timeRatio);
        PrintSummary("ratio_to_floor_peak", peakRatio);
    }
    return 0;
}
