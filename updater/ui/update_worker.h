// One flash attempt on a thread of its own: power check, reflash tool, verification.
#pragma once

#include <windows.h>

#include "build_settings.h"
#include "process_runner.h"

// Private message between the main window and the worker.
#define WM_UPDATE_NOTIFY    0x9001
#define NOTIFY_START_UPDATE 1   // posted by the window to itself, lParam 0
#define NOTIFY_UPDATE_DONE  2   // posted by the worker once at its end, lParam the result

// The worker's own results, in the number space of RunProcessAndWait.
#define RUN_NO_AC_POWER 0xF003u
#define RUN_NO_BATTERY  0xF004u

// Fixed values of an attempt.
#define REFLASH_PARAMETERS  BUILD_WIDE(BUILD_REFLASH_PARAMETERS)
#define REFLASH_TIMEOUT_MS  600000u
#define VERIFY_PARAMETERS   BUILD_WIDE("/I " BUILD_TEXT(BUILD_NEW_SQUIRROW_ID))
#define VERIFY_TIMEOUT_MS   5000u

// Owned by the window, which keeps it alive until the worker has ended. The worker only
// waits on hCancelEvent, posts to hWnd and fills dwResult and ReflashProcess before it posts;
// hThread belongs to the window.
struct UpdateThreadParam {
    HANDLE hCancelEvent;   // manual reset; once set, the worker stops waiting for its child
    HANDLE hThread;
    HWND hWnd;
    DWORD dwResult;        // the result it posts, kept here too: a post can be lost, and the
                           // window reads it here once the thread has ended
    CChildProcess ReflashProcess;  // the reflash tool, when the worker stopped waiting before it
                                   // ended; the window takes it over with the result
};

// Thread routine; pParam points to an UpdateThreadParam. Always returns 0.
DWORD WINAPI UpdateThreadProc(LPVOID pParam);
