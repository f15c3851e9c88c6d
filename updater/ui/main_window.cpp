// The main window's behaviour: controls, commands, timers, the attempts and their results.
#include "main_window.h"

#include <commctrl.h>

#include "app_state.h"
#include "outside.h"
#include "primary_monitor.h"
#include "resource.h"
#include "shutdown_reason.h"

int g_nPage = PAGE_NOTICE;
int g_nRetryLeft = 1;
UpdateThreadParam g_UpdateParam;  // a global: its handles start as NULL
HWND g_hProgress = NULL;
HWND g_hBtnYes = NULL;
HWND g_hBtnNo = NULL;
HWND g_hBtnOk = NULL;
UINT_PTR g_uTimerUpdateTimeout = 0;
UINT_PTR g_uTimerProgressStep = 0;
UINT_PTR g_uTimerForeground = 0;
UINT_PTR g_uTimerDisplayChange = 0;
UINT_PTR g_uTimerReflashWatch = 0;

namespace {

// Set once WM_CREATE has succeeded. A window whose creation failed must not post a quit
// message: the run sequence then shows its failure message, and a WM_QUIT waiting in the
// queue would end that message box before the user could see it.
BOOL g_bCreated = FALSE;

// When the OK that g_uTimerReflashWatch serves was taken (GetTickCount64).
ULONGLONG g_ullOkTakenMs = 0;

// From the start of a worker until its result has been taken, from its post or, should that
// post be lost, from its parameter block once its thread has ended; whichever comes first wins.
BOOL g_bAwaitingResult = FALSE;
// Runs from the update time-out until the worker's result has been taken.
UINT_PTR g_uTimerHandoverGrace = 0;
// Set when the time-out took a result without the worker's hand-over: until its thread ends,
// that worker may still start or hold a reflash tool.
BOOL g_bHandOverMissing = FALSE;

// Only once per process: the class's white brush is never deleted, so each further
// registration would leave one behind.
void RegisterMainWindowClass(HINSTANCE hInstance)
{
    WNDCLASSEXW wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.cbSize = sizeof(wc);
    if (GetClassInfoExW(hInstance, MAIN_WINDOW_CLASS, &wc))
        return;
    ZeroMemory(&wc, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_NOCLOSE;
    wc.lpfnWndProc = MainWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(IDI_APP));
    wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(RGB(255, 255, 255));  // lives as long as the class
    wc.lpszMenuName = NULL;
    wc.lpszClassName = MAIN_WINDOW_CLASS;
    wc.hIconSm = NULL;
    // A failure needs no answer of its own: the window is then not created.
    RegisterClassExW(&wc);
}

void StopTimer(HWND hWnd, UINT_PTR* puTimer)
{
    if (*puTimer) {
        KillTimer(hWnd, *puTimer);
        *puTimer = 0;
    }
}

// Stopping first makes every start a full period.
UINT_PTR RestartTimer(HWND hWnd, UINT_PTR* puTimer, UINT_PTR uId, UINT uPeriodMs)
{
    StopTimer(hWnd, puTimer);
    *puTimer = SetTimer(hWnd, uId, uPeriodMs, NULL);
    return *puTimer;
}

HWND CreateButton(HWND hWnd, int nId, DWORD dwVisible)
{
    return CreateWindowExW(0, L"button", L"", WS_CHILD | dwVisible | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 200, 60, hWnd,
                           (HMENU)(INT_PTR)nId, g_hInstance, NULL);
}

void ShowPage(HWND hWnd, int nPage)
{
    g_nPage = nPage;
    RedrawWindow(hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void ShowControls(int nYesNo, int nOk)
{
    ShowWindow(g_hBtnYes, nYesNo);
    ShowWindow(g_hBtnNo, nYesNo);
    ShowWindow(g_hBtnOk, nOk);
}

void ShowFailedPage(HWND hWnd)
{
    ShowPage(hWnd, PAGE_FAILED);
    ShowControls(SW_HIDE, SW_SHOW);
    ShowWindow(g_hProgress, SW_HIDE);
    SetFocus(g_hBtnOk);
}

// The worker hands over the reflash tool with its result when it stopped waiting before the
// tool ended. OK waits for the tool, so no earlier one can still be held here.
void TakeOverReflashProcess()
{
    if (g_UpdateParam.ReflashProcess.IsHeld())
        g_ReflashProcess.TakeFrom(g_UpdateParam.ReflashProcess);
}

// TRUE while the worker's thread has not ended (a thread whose end cannot be seen counts as
// running).
BOOL WorkerRuns()
{
    return g_UpdateParam.hThread && WaitForSingleObject(g_UpdateParam.hThread, 0) != WAIT_OBJECT_0;
}

// Once the update time-out has set the cancel event, it stays set for the rest of the run, and
// an attempt started now would start a reflash tool that its worker abandons at once.
BOOL UpdateTimedOut()
{
    return WaitForSingleObject(g_UpdateParam.hCancelEvent, 0) == WAIT_OBJECT_0;
}

LRESULT OnCreate(HWND hWnd)
{
    g_UpdateParam.hCancelEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    g_UpdateParam.hThread = NULL;
    g_UpdateParam.hWnd = hWnd;
    g_bAwaitingResult = FALSE;
    g_uTimerHandoverGrace = 0;
    g_bHandOverMissing = FALSE;

    g_hProgress = CreateWindowExW(0, PROGRESS_CLASSW, NULL, WS_CHILD | PBS_SMOOTH, 0, 0, 0, 0, hWnd, (HMENU)0,
                                  g_hInstance, NULL);
    if (g_hProgress) {
        SendMessageW(g_hProgress, PBM_SETRANGE32, 0, PROGRESS_RANGE);
        SendMessageW(g_hProgress, PBM_SETSTEP, 1, 0);
    }
    g_hBtnYes = CreateButton(hWnd, IDC_YES, WS_VISIBLE);
    g_hBtnNo = CreateButton(hWnd, IDC_NO, WS_VISIBLE);
    g_hBtnOk = CreateButton(hWnd, IDC_OK, 0);

    SetFocus(g_hBtnNo);
    g_uTimerForeground = SetTimer(hWnd, IDT_FOREGROUND, FOREGROUND_MS, NULL);
    LockSetForegroundWindow(LSFW_LOCK);

    if (!g_UpdateParam.hCancelEvent || !g_hProgress || !g_hBtnYes || !g_hBtnNo || !g_hBtnOk) {
        // Whether WM_DESTROY follows a failed creation differs between systems: release here
        // what was obtained here. The child controls go with the window.
        StopTimer(hWnd, &g_uTimerForeground);
        if (g_UpdateParam.hCancelEvent) {
            CloseHandle(g_UpdateParam.hCancelEvent);
            g_UpdateParam.hCancelEvent = NULL;
        }
        return -1;
    }
    g_bCreated = TRUE;
    return 0;
}

void OnDestroy(HWND hWnd)
{
    StopTimer(hWnd, &g_uTimerUpdateTimeout);
    StopTimer(hWnd, &g_uTimerProgressStep);
    StopTimer(hWnd, &g_uTimerForeground);
    StopTimer(hWnd, &g_uTimerDisplayChange);
    StopTimer(hWnd, &g_uTimerReflashWatch);
    StopTimer(hWnd, &g_uTimerHandoverGrace);

    if (g_UpdateParam.hCancelEvent)
        SetEvent(g_UpdateParam.hCancelEvent);
    // The worker only posts, so waiting for it here cannot deadlock; the cancel event ends
    // its current wait.
    if (g_UpdateParam.hThread) {
        WaitForSingleObject(g_UpdateParam.hThread, WORKER_WAIT_MS);
        CloseHandle(g_UpdateParam.hThread);
        g_UpdateParam.hThread = NULL;
    }
    // A tool cut off by this cancel may still be writing: the exit path must know of it. The
    // shutdown reason goes with the window; nothing is left to hold a shutdown up.
    TakeOverReflashProcess();
    WithdrawShutdownReason(hWnd);

    if (g_bCreated)
        PostQuitMessage(g_nExitCode);
    g_bCreated = FALSE;

    if (g_UpdateParam.hCancelEvent) {
        CloseHandle(g_UpdateParam.hCancelEvent);
        g_UpdateParam.hCancelEvent = NULL;
    }
}

void OnSize(WPARAM wParam, LPARAM lParam)
{
    if (wParam != SIZE_MAXIMIZED)
        return;
    const int cx = LOWORD(lParam);
    const int cy = HIWORD(lParam);
    SetWindowPos(g_hProgress, NULL, 30, cy / 2, cx - 60, 100, SWP_NOZORDER);
    SetWindowPos(g_hBtnYes, NULL, cx / 2 - 210, cy - 100, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    SetWindowPos(g_hBtnNo, NULL, cx / 2 + 10, cy - 100, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    SetWindowPos(g_hBtnOk, NULL, cx / 2 - 100, cy - 100, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}

void OnPaint(HWND hWnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    if (hdc) {
        RECT rc;
        GetClientRect(hWnd, &rc);
        DrawPage(hdc, g_nPage, rc.right - rc.left, rc.bottom - rc.top);
    }
    EndPaint(hWnd, &ps);
}

void StartWorker(HWND hWnd);

void StartAttempt(HWND hWnd)
{
    if (UpdateTimedOut()) {
        ShowFailedPage(hWnd);
        return;
    }
    // From here until the window sees the reflash tool end, the tool may be writing.
    HoldShutdownWithReason(hWnd);
    ShowControls(SW_HIDE, SW_HIDE);
    ShowWindow(g_hProgress, SW_SHOW);
    ShowPage(hWnd, PAGE_UPDATING);
    // The post lets the page show before the worker starts; should Windows refuse it (a full
    // queue), the page has been drawn already and the worker starts at once.
    if (!Outside::PostMessageW(hWnd, WM_UPDATE_NOTIFY, NOTIFY_START_UPDATE, 0))
        StartWorker(hWnd);
}

void StartWorker(HWND hWnd)
{
    if (!RestartTimer(hWnd, &g_uTimerUpdateTimeout, IDT_UPDATE_TIMEOUT, UPDATE_TIMEOUT_MS)) {
        g_nExitCode = IDS_ERR_LAUNCH_FAILED;
        DestroyWindow(hWnd);
        return;
    }
    // An earlier worker has ended: posting its result was its last act.
    if (g_UpdateParam.hThread) {
        CloseHandle(g_UpdateParam.hThread);
        g_UpdateParam.hThread = NULL;
    }
    g_UpdateParam.dwResult = RUN_FAILED;
    g_UpdateParam.hThread = CreateThread(NULL, 0, UpdateThreadProc, &g_UpdateParam, 0, NULL);
    if (!g_UpdateParam.hThread) {
        g_nExitCode = IDS_ERR_LAUNCH_FAILED;
        DestroyWindow(hWnd);
        return;
    }
    g_bAwaitingResult = TRUE;
    RestartTimer(hWnd, &g_uTimerProgressStep, IDT_PROGRESS_STEP, PROGRESS_STEP_MS);
}

// bHandedOver: the worker has handed over (its post came, or its thread has ended); FALSE when
// the update time-out ends the page without it.
void OnUpdateDone(HWND hWnd, DWORD dwResult, BOOL bHandedOver)
{
    TakeOverReflashProcess();
    if (bHandedOver)
        g_bHandOverMissing = FALSE;
    if (!g_bAwaitingResult)
        return;  // taken already: a post that came after the thread's end was seen
    g_bAwaitingResult = FALSE;
    if (!bHandedOver)
        g_bHandOverMissing = TRUE;
    // The worker saw its tool end, or never started it; a tool it stopped waiting for is held.
    // A worker that has not handed over may still start one.
    if (bHandedOver && !g_ReflashProcess.IsHeld())
        WithdrawShutdownReason(hWnd);
    switch (dwResult) {
    case 0:
        ShowPage(hWnd, PAGE_COMPLETED);
        ShowControls(SW_SHOW, SW_HIDE);
        SetFocus(g_hBtnYes);
        break;
    case RUN_TIMEOUT:
        // A time-out is never repeated: the reflash tool may still be running.
        ShowFailedPage(hWnd);
        break;
    case RUN_NO_AC_POWER:
        g_nExitCode = IDS_ERR_NO_AC_ADAPTER;
        DestroyWindow(hWnd);
        break;
    case RUN_NO_BATTERY:
        g_nExitCode = IDS_ERR_NO_BATTERY;
        DestroyWindow(hWnd);
        break;
    default:
        // A failure that comes after the update time-out has been handled ends the update as
        // the time-out does: no attempt may follow.
        if (g_nRetryLeft > 0 && !UpdateTimedOut()) {
            ShowPage(hWnd, PAGE_RETRY);
            ShowControls(SW_HIDE, SW_SHOW);
            SetFocus(g_hBtnOk);
        } else {
            ShowFailedPage(hWnd);
        }
        --g_nRetryLeft;
        break;
    }
    if (!Outside::PostMessageW(g_hProgress, PBM_SETPOS, PROGRESS_RANGE, 0))
        SendMessageW(g_hProgress, PBM_SETPOS, PROGRESS_RANGE, 0);
    StopTimer(hWnd, &g_uTimerUpdateTimeout);
    StopTimer(hWnd, &g_uTimerProgressStep);
    StopTimer(hWnd, &g_uTimerHandoverGrace);
}

// The result of a worker whose thread has ended, read from its parameter block: the window
// does not depend on the worker's post arriving. TRUE when a result was taken.
BOOL TakeResultOfEndedWorker(HWND hWnd)
{
    if (!g_bAwaitingResult || !g_UpdateParam.hThread ||
        WaitForSingleObject(g_UpdateParam.hThread, 0) != WAIT_OBJECT_0)
        return FALSE;
    OnUpdateDone(hWnd, g_UpdateParam.dwResult, TRUE);
    return TRUE;
}

// The update time-out must end the progress page whatever became of the worker's hand-over
// (docs/architecture.md, "The window's hand-over, its loop and the exit path"): the cancel cuts
// the worker's wait short, and should its report be lost the grace timer takes the result.
void OnUpdateTimeout(HWND hWnd)
{
    SetEvent(g_UpdateParam.hCancelEvent);
    StopTimer(hWnd, &g_uTimerUpdateTimeout);
    StopTimer(hWnd, &g_uTimerProgressStep);
    if (!g_bAwaitingResult || TakeResultOfEndedWorker(hWnd))
        return;
    if (!RestartTimer(hWnd, &g_uTimerHandoverGrace, IDT_HANDOVER_GRACE, HANDOVER_GRACE_MS))
        OnUpdateDone(hWnd, RUN_TIMEOUT, FALSE);
}

void OnHandoverGrace(HWND hWnd)
{
    StopTimer(hWnd, &g_uTimerHandoverGrace);
    if (g_bAwaitingResult && !TakeResultOfEndedWorker(hWnd))
        OnUpdateDone(hWnd, RUN_TIMEOUT, FALSE);
}

// What a pressed OK waits for: the reflash tool the worker handed over, and first a worker
// that has not handed over yet, which may still start or hold one.
DWORD FlashState()
{
    if (g_bHandOverMissing) {
        if (WorkerRuns())
            return CHILD_RUNNING;
        g_bHandOverMissing = FALSE;
        TakeOverReflashProcess();
    }
    return g_ReflashProcess.Wait(0);
}

// OK once no reflash tool of this run runs any more.
void OnOk(HWND hWnd)
{
    if (g_nPage == PAGE_RETRY) {
        StartAttempt(hWnd);
    } else {
        if (g_nPage == PAGE_FAILED)
            g_bReboot = TRUE;
        DestroyWindow(hWnd);
    }
}

// The tool still runs when the wait for its end is over, or it cannot be watched: it is taken
// to hang. The window closes without a restart, and the exit path, waiting no longer, leaves
// the staged files to their delete-at-restart registrations.
void GiveUpOnReflashTool(HWND hWnd)
{
    StopTimer(hWnd, &g_uTimerReflashWatch);
    g_ReflashProcess.GiveUp();
    DestroyWindow(hWnd);
}

// A reflash tool that outlasted the update time-out may still be writing the touchpad: neither
// a restart nor a second flash may cut it short, so OK takes effect once the tool has ended,
// and the window stays (refusing a shutdown) until then, g_dwFlashEndWaitMs at most.
void TakeOk(HWND hWnd)
{
    if (g_uTimerReflashWatch)
        return;  // taken already: the wait goes on from the first OK
    switch (FlashState()) {
    case CHILD_ENDED:
        WithdrawShutdownReason(hWnd);
        OnOk(hWnd);
        return;
    case CHILD_UNWATCHABLE:
        GiveUpOnReflashTool(hWnd);
        return;
    default:
        break;
    }
    g_ullOkTakenMs = GetTickCount64();
    g_uTimerReflashWatch = SetTimer(hWnd, IDT_REFLASH_WATCH, REFLASH_WATCH_MS, NULL);
    if (!g_uTimerReflashWatch) {
        GiveUpOnReflashTool(hWnd);
        return;
    }
    // Shown at once that the OK was taken, to keyboard users too: the button greys (the focus
    // goes to the window first, where Enter and Esc do nothing) and the wait cursor is set now
    // rather than on the next mouse move; WM_SETCURSOR keeps it.
    SetFocus(hWnd);
    EnableWindow(g_hBtnOk, FALSE);
    SetCursor(LoadCursorW(NULL, IDC_WAIT));
}

void WatchReflashTool(HWND hWnd)
{
    const DWORD dwTool = FlashState();
    if (dwTool == CHILD_ENDED) {
        StopTimer(hWnd, &g_uTimerReflashWatch);
        WithdrawShutdownReason(hWnd);
        EnableWindow(g_hBtnOk, TRUE);  // for the retry page's next attempt
        OnOk(hWnd);
    } else if (dwTool == CHILD_UNWATCHABLE || GetTickCount64() - g_ullOkTakenMs >= g_dwFlashEndWaitMs) {
        GiveUpOnReflashTool(hWnd);
    }
}

void BringToForeground(HWND hWnd)
{
    DWORD dwOwnThread = GetWindowThreadProcessId(hWnd, NULL);
    DWORD dwForegroundThread = GetWindowThreadProcessId(GetForegroundWindow(), NULL);
    BOOL bAttached = FALSE;
    if (dwOwnThread != dwForegroundThread)
        bAttached = AttachThreadInput(dwOwnThread, dwForegroundThread, TRUE);
    SetForegroundWindow(hWnd);
    BringWindowToTop(hWnd);
    if (bAttached)
        AttachThreadInput(dwOwnThread, dwForegroundThread, FALSE);
}

void OnTimer(HWND hWnd, UINT_PTR uTimer)
{
    if (uTimer == 0)
        return;
    if (uTimer == g_uTimerUpdateTimeout) {
        OnUpdateTimeout(hWnd);
    } else if (uTimer == g_uTimerHandoverGrace) {
        OnHandoverGrace(hWnd);
    } else if (uTimer == g_uTimerProgressStep) {
        SendMessageW(g_hProgress, PBM_STEPIT, 0, 0);
        TakeResultOfEndedWorker(hWnd);  // its post may have been lost
    } else if (uTimer == g_uTimerForeground) {
        BringToForeground(hWnd);
    } else if (uTimer == g_uTimerDisplayChange) {
        StopTimer(hWnd, &g_uTimerDisplayChange);
        Outside::EnumDisplayMonitors(NULL, NULL, PrimaryMonitorEnumProc, (LPARAM)hWnd);
    } else if (uTimer == g_uTimerReflashWatch) {
        WatchReflashTool(hWnd);
    }
}

// Returns FALSE for a command that goes on to DefWindowProcW.
BOOL OnCommand(HWND hWnd, int nId)
{
    if (nId == IDOK) {
        // Enter: the command of the focused button.
        HWND hFocus = GetFocus();
        if (hFocus && hFocus == g_hBtnYes)
            nId = IDC_YES;
        else if (hFocus && hFocus == g_hBtnNo)
            nId = IDC_NO;
        else if (hFocus && hFocus == g_hBtnOk)
            nId = IDC_OK;
        else
            return FALSE;
    } else if (nId == IDCANCEL) {
        // Esc: No, while there is a No button to press.
        if (!(GetWindowLongPtrW(g_hBtnNo, GWL_STYLE) & WS_VISIBLE))
            return FALSE;
        nId = IDC_NO;
    }

    switch (nId) {
    case IDC_YES:
        if (g_nPage == PAGE_NOTICE) {
            StartAttempt(hWnd);
        } else {
            g_bReboot = TRUE;
            DestroyWindow(hWnd);
        }
        return TRUE;
    case IDC_NO:
        DestroyWindow(hWnd);
        return TRUE;
    case IDC_OK:
        TakeOk(hWnd);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_CREATE:
        return OnCreate(hWnd);
    case WM_DESTROY:
        OnDestroy(hWnd);
        return 0;
    case WM_SIZE:
        OnSize(wParam, lParam);
        return 0;
    case WM_PAINT:
        OnPaint(hWnd);
        return 0;
    case WM_CLOSE:
        // A close from outside (Task Manager's End task) while a reflash tool of this run may
        // write is refused, as a shutdown is: the window's end leads to the exit path
        // (test_window_outlasting_flash.sh). The window comes to the front instead, to show the
        // page that says to wait.
        if (IsShutdownHeld()) {
            BringToForeground(hWnd);
            return 0;
        }
        break;
    case WM_QUERYENDSESSION:
        // No log-off or shutdown while the window exists: it could cut a flash short. While a
        // reflash tool may be writing, Windows lists the reason with the program.
        return 0;
    case WM_DRAWITEM:
        DrawButton((const DRAWITEMSTRUCT*)lParam);
        return 0;
    case WM_SETCURSOR:
        // A pressed OK waits for the reflash tool: the wait cursor set when it was taken stays.
        if (g_uTimerReflashWatch && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(NULL, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
        // One move, a second after the last of a burst of changes; the rectangle that
        // WM_DPICHANGED suggests is not applied.
        RestartTimer(hWnd, &g_uTimerDisplayChange, IDT_DISPLAY_CHANGE, DISPLAY_CHANGE_MS);
        return 0;
    case WM_COMMAND:
        if (OnCommand(hWnd, LOWORD(wParam)))
            return 0;
        break;
    case WM_TIMER:
        OnTimer(hWnd, (UINT_PTR)wParam);
        return 0;
    case WM_UPDATE_NOTIFY:
        if (wParam == NOTIFY_START_UPDATE)
            StartWorker(hWnd);
        else if (wParam == NOTIFY_UPDATE_DONE)
            OnUpdateDone(hWnd, (DWORD)lParam, TRUE);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

DWORD CloseMainWindowWithoutLoop(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return (DWORD)g_nExitCode;  // it has closed: its results stand
    // The worker is cut short and waited for first, so that its result is known.
    BOOL bVerified = g_nPage == PAGE_COMPLETED;
    if (g_bAwaitingResult && g_UpdateParam.hThread) {
        SetEvent(g_UpdateParam.hCancelEvent);
        if (WaitForSingleObject(g_UpdateParam.hThread, WORKER_WAIT_MS) == WAIT_OBJECT_0 &&
            g_UpdateParam.dwResult == 0)
            bVerified = TRUE;
    }
    DestroyWindow(hWnd);
    // No restart the user has not chosen; after a verified flash the message asks for it.
    g_bReboot = FALSE;
    if (bVerified)
        return IDS_INFO_RESTART_NEEDED;
    return g_nExitCode != 0 ? (DWORD)g_nExitCode : IDS_ERR_LAUNCH_FAILED;
}

DWORD RunMainWindowLoop(HWND hWnd)
{
    MSG msg;
    for (;;) {
        BOOL bRet = Outside::GetMessageW(&msg, NULL, 0, 0);
        if (bRet == 0)
            return (DWORD)msg.wParam;
        if (bRet == -1)
            return CloseMainWindowWithoutLoop(hWnd);
        if (!IsDialogMessageW(hWnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

HWND CreateMainWindow(HINSTANCE hInstance)
{
    RegisterMainWindowClass(hInstance);
    HWND hWnd = CreateWindowExW(WS_EX_TOPMOST, MAIN_WINDOW_CLASS, g_szTitle, WS_POPUP | WS_VISIBLE, CW_USEDEFAULT, 0,
                                CW_USEDEFAULT, 0, NULL, NULL, hInstance, NULL);
    if (hWnd == NULL)
        return NULL;
    ShowWindow(hWnd, SW_SHOWMAXIMIZED);
    UpdateWindow(hWnd);
    return hWnd;
}
