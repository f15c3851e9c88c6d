// Entry point of tapverk: one straight sequence of steps on the only user-interface thread
// (RunSteps holds their order). The first step that fails decides the outcome; every run then
// leaves through ExitRun.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <new>

#include "app_state.h"
#include "checks.h"
#include "exit_path.h"
#include "keep_awake.h"
#include "leftovers.h"
#include "library_search.h"
#include "misc_common.h"
#include "resource.h"
#include "staging.h"
#include "ui/main_window.h"
#include "version_precheck.h"

namespace {

struct RunState {
    HRESULT hrCom;            // result of CoInitializeEx; COM is uninitialised when it succeeded
    HANDLE hLocalMutex;       // held to the very end, only to be found by a second copy
    HANDLE hGlobalMutex;
    BOOL bPastStartup;        // both mutexes held: later steps may have left objects
    BOOL bTouchpadNotListed;  // set by the touchpad checks; shortens the pre-check's wait
    MiscCommon::CMiscCommon* pMisc;  // the driver channel, from the precondition checks to the exit path
    HWND hWnd;
    DWORD dwOutcome;          // message id shown at the end, or 0
};

// Each step returns TRUE to go on; on FALSE it has set pState->dwOutcome (0 ends silently).
BOOL Fail(RunState* pState, DWORD dwOutcome)
{
    pState->dwOutcome = dwOutcome;
    return FALSE;
}

// For the steps that answer with an outcome code: 0 goes on, anything else ends the run.
BOOL Passes(RunState* pState, DWORD dwOutcome)
{
    if (dwOutcome != 0)
        return Fail(pState, dwOutcome);
    return TRUE;
}

// The window title, also the caption of the message the run may end with.
void LoadTitle(HINSTANCE hInstance)
{
    g_hInstance = hInstance;
    if (LoadStringW(hInstance, IDS_TITLE, g_szTitle, TITLE_CCH) <= 0)
        g_szTitle[0] = L'\0';
}

BOOL InitCom(RunState* pState)
{
    pState->hrCom = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(pState->hrCom))
        return Fail(pState, IDS_ERR_LAUNCH_FAILED);
    return TRUE;
}

BOOL InitControls(RunState* pState)
{
    INITCOMMONCONTROLSEX icc;
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_WIN95_CLASSES;
    if (!InitCommonControlsEx(&icc))
        return Fail(pState, IDS_ERR_LAUNCH_FAILED);
    return TRUE;
}

// Another copy in this session means this one ends without a word.
BOOL CreateLocalMutex(RunState* pState)
{
    pState->hLocalMutex = CreateMutexW(NULL, FALSE, RUN_LOCAL_MUTEX_NAME);
    if (pState->hLocalMutex == NULL || GetLastError() == ERROR_ALREADY_EXISTS)
        return Fail(pState, 0);
    return TRUE;
}

// Another copy elsewhere on the machine (another user's session).
BOOL CreateGlobalMutex(RunState* pState)
{
    pState->hGlobalMutex = CreateMutexW(NULL, FALSE, RUN_GLOBAL_MUTEX_NAME);
    if (pState->hGlobalMutex == NULL || GetLastError() == ERROR_ALREADY_EXISTS)
        return Fail(pState, IDS_ERR_OTHER_USER_RUNNING);
    return TRUE;
}

// The machine and touchpad checks, through a driver channel that stays open until the exit path.
BOOL CheckPreconditions(RunState* pState)
{
    pState->pMisc = new (std::nothrow) MiscCommon::CMiscCommon();
    if (pState->pMisc == NULL)
        return Fail(pState, IDS_ERR_LAUNCH_FAILED);  // our memory, not the driver
    return Passes(pState, RunPreconditionChecks(*pState->pMisc, &pState->bTouchpadNotListed));
}

BOOL OpenMainWindow(RunState* pState, HINSTANCE hInstance)
{
    pState->hWnd = CreateMainWindow(hInstance);
    if (pState->hWnd == NULL)
        return Fail(pState, IDS_ERR_LAUNCH_FAILED);
    return TRUE;
}

// The run's steps in their fixed order.
void RunSteps(RunState* pState, HINSTANCE hInstance)
{
    LoadTitle(hInstance);
    if (!InitCom(pState) || !InitControls(pState) || !CreateLocalMutex(pState) || !CreateGlobalMutex(pState))
        return;
    pState->bPastStartup = TRUE;
    // With both mutexes held no other copy of the updater runs; a reflash tool of an earlier
    // one that still runs ends this run before the driver, the vendor API or staging is touched.
    // A live TapCheck holds its folder, and the removal passes it over.
    if (!Passes(pState, RemoveStagingLeftovers(NULL)) || !CheckPreconditions(pState) ||
        !Passes(pState, StagePayload(hInstance)) || !Passes(pState, RunVersionPreCheck(pState->bTouchpadNotListed)))
        return;
    KeepAwake();
    if (!OpenMainWindow(pState, hInstance))
        return;
    // The window's quit code becomes the outcome.
    pState->dwOutcome = RunMainWindowLoop(pState->hWnd);
}

void ExitRun(RunState* pState)
{
    if (pState->bPastStartup)
        ReleaseEmbeddedFiles();
    delete pState->pMisc;  // ends the driver session and closes the device
    pState->pMisc = NULL;
    // A reflash tool that outlived the window (closed from outside while it wrote) keeps its
    // files, and the mutexes held meanwhile keep a second copy from starting another flash.
    RemoveStagedPayload(g_dwFlashEndWaitMs);
    if (SUCCEEDED(pState->hrCom))
        CoUninitialize();
    RestartOrShowOutcome(pState->dwOutcome);
    if (pState->hGlobalMutex != NULL)
        CloseHandle(pState->hGlobalMutex);
    if (pState->hLocalMutex != NULL)
        CloseHandle(pState->hLocalMutex);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR pszCmdLine, int nCmdShow)
{
    LimitLibrarySearch();  // before anything of ours or of Windows' can load a library
    RunState state;
    ZeroMemory(&state, sizeof(state));
    state.hrCom = E_FAIL;  // not initialised yet: nothing to uninitialise
    RunSteps(&state, hInstance);
    ExitRun(&state);
    return 0;
}
