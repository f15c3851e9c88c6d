// The topmost full-screen window of tapverk: its pages, controls, timers and the update
// attempts it runs on a worker thread.
#pragma once

#include <windows.h>

#include "exit_path.h"
#include "main_window_class.h"
#include "page_draw.h"
#include "update_worker.h"

// Window timers; each timer's id is its number.
#define IDT_UPDATE_TIMEOUT 10
#define IDT_PROGRESS_STEP  20
#define IDT_FOREGROUND     30
#define IDT_DISPLAY_CHANGE 40
#define IDT_REFLASH_WATCH  50
#define IDT_HANDOVER_GRACE 60

#define UPDATE_TIMEOUT_MS  300000u
#define PROGRESS_STEP_MS   1000u
#define FOREGROUND_MS      500u
#define DISPLAY_CHANGE_MS  1000u
#define REFLASH_WATCH_MS   1000u
// After the update time-out's cancel, how long the window waits for the worker's report before
// it takes the result from the worker's block (or RUN_TIMEOUT while the worker still runs); the
// cancel ends the worker's waits at once.
#define HANDOVER_GRACE_MS  5000u
// How long the closing window waits for the worker, which a cancel ends at once: the exit
// path's wait for the reflash tool.
#define WORKER_WAIT_MS     FLASH_END_WAIT_MS
#define PROGRESS_RANGE     300

// Window state, used on the user-interface thread only (the worker sees g_UpdateParam).
// g_nExitCode and g_bReboot, the window's results, live with the run state (app_state.h).
extern int g_nPage;
extern int g_nRetryLeft;
extern UpdateThreadParam g_UpdateParam;
extern HWND g_hProgress;
extern HWND g_hBtnYes;
extern HWND g_hBtnNo;
extern HWND g_hBtnOk;
// The value SetTimer returned for each timer; 0 while it does not run.
extern UINT_PTR g_uTimerUpdateTimeout;
extern UINT_PTR g_uTimerProgressStep;
extern UINT_PTR g_uTimerForeground;
extern UINT_PTR g_uTimerDisplayChange;
// Runs while a pressed OK waits for the reflash tool to end, g_dwFlashEndWaitMs at most.
extern UINT_PTR g_uTimerReflashWatch;

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The run's message loop for the window, to its quit message: returns the quit's code, the
// window's outcome. Should the loop itself fail (GetMessageW -1), the window is closed
// (CloseMainWindowWithoutLoop) and its outcome returned all the same.
DWORD RunMainWindowLoop(HWND hWnd);

// Closes the window without its message loop as its end does and returns the outcome to show:
// IDS_INFO_RESTART_NEEDED once a flash has been verified (never a restart without the user's
// word; WindowLoopFailureTest), else the window's exit code, or IDS_ERR_LAUNCH_FAILED.
DWORD CloseMainWindowWithoutLoop(HWND hWnd);

// Registers the window class on the first call and creates the window titled g_szTitle,
// topmost and shown maximised. Returns NULL when the window could not be made.
HWND CreateMainWindow(HINSTANCE hInstance);
