// Benchmark: where the time from process start to the painted notice goes. One run of the run
// sequence's stages, in their order, from the same libraries that tapverk_sim.exe links (the
// simulated notebook), each timed on its own:
//   bench_stages.exe <tapverk_sim.exe>
// The payload and the strings are read from the named program, loaded as a resource file (the
// load is timed apart and not counted in any stage). Process start is the time from the
// process's creation, as Windows records it, to this program's entry. The window stage registers
// the updater's class with the real window procedure and shows and paints the notice page as the
// run sequence does. The run then ends as the user's No ends it, and the staged files are
// removed. One run per process: the stages take the updater's mutexes. Measures only.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <stdio.h>

#include <new>

#include "app_state.h"
#include "bench_common.h"
#include "checks.h"
#include "exit_path.h"
#include "misc_common.h"
#include "resource.h"
#include "staging.h"
#include "ui/main_window.h"
#include "version_precheck.h"

namespace {

ULONGLONG FileTimeValue(const FILETIME& ft)
{
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    return v.QuadPart;
}

class CStageClock {
public:
    CStageClock() { QueryPerformanceCounter(&_tLast); }
    void Lap(const char* pszWhat)
    {
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        printf("%s ms=%.1f\n", pszWhat, BenchMs(_tLast, t));
        _tLast = t;
    }
    void Restart() { QueryPerformanceCounter(&_tLast); }

private:
    LARGE_INTEGER _tLast;
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    FILETIME ftNow, ftCreate, ftExit, ftKernel, ftUser;
    GetSystemTimeAsFileTime(&ftNow);
    CStageClock clock;
    if (argc < 2) {
        fprintf(stderr, "usage: bench_stages <tapverk_sim.exe>\n");
        return 2;
    }
    if (GetProcessTimes(GetCurrentProcess(), &ftCreate, &ftExit, &ftKernel, &ftUser))
        printf("stage process_start ms=%.1f\n", (double)(FileTimeValue(ftNow) - FileTimeValue(ftCreate)) / 10000.0);

    clock.Restart();
    HMODULE hResources = LoadLibraryExW(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (hResources == NULL) {
        printf("cannot load %ls (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    clock.Lap("not_counted resource_file_load");

    g_hInstance = hResources;
    if (LoadStringW(hResources, IDS_TITLE, g_szTitle, TITLE_CCH) <= 0)
        g_szTitle[0] = L'\0';
    HRESULT hrCom = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX icc;
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_WIN95_CLASSES;
    BOOL bControls = InitCommonControlsEx(&icc);
    clock.Lap("stage com_and_controls");

    HANDLE hLocal = CreateMutexW(NULL, FALSE, RUN_LOCAL_MUTEX_NAME);
    HANDLE hGlobal = CreateMutexW(NULL, FALSE, RUN_GLOBAL_MUTEX_NAME);
    clock.Lap("stage mutexes");

    int nResult = 1;
    BOOL bNotListed = FALSE;
    MiscCommon::CMiscCommon* pMisc = new (std::nothrow) MiscCommon::CMiscCommon();
    UINT uChecks = pMisc ? RunPreconditionChecks(*pMisc, &bNotListed) : IDS_ERR_DRIVER_ACCESS;
    clock.Lap("stage checks");
    DWORD dwStaged = uChecks == 0 ? StagePayload(hResources) : 1;
    clock.Lap("stage staging_with_pauses");
    DWORD dwPreCheck = dwStaged == 0 ? RunVersionPreCheck(bNotListed) : 1;
    clock.Lap("stage version_precheck");

    if (SUCCEEDED(hrCom) && bControls && hLocal && hGlobal && uChecks == 0 && dwStaged == 0 && dwPreCheck == 0) {
        SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
        // The icon is the only difference: the updater loads it from its own file.
        HWND hWnd = CreateMainWindow(GetModuleHandleW(NULL));
        if (hWnd != NULL) {
            clock.Lap("stage window_and_first_paint");
            PostMessageW(hWnd, WM_COMMAND, IDC_NO, 0);
            MSG msg;
            while (GetMessageW(&msg, NULL, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            nResult = 0;
        }
    } else {
        printf("a stage failed: com=0x%08lx controls=%d mutexes=%d checks=%u staging=%lu precheck=%lu\n",
               (unsigned long)hrCom, bControls, hLocal != NULL && hGlobal != NULL, uChecks, dwStaged, dwPreCheck);
    }

    ReleaseEmbeddedFiles();
    delete pMisc;
    RemoveStagedPayload(g_dwFlashEndWaitMs);
    if (SUCCEEDED(hrCom))
        CoUninitialize();
    if (hGlobal != NULL)
        CloseHandle(hGlobal);
    if (hLocal != NULL)
        CloseHandle(hLocal);
    FreeLibrary(hResources);
    return nResult;
}
