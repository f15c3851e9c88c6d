// Starting an outside program hidden in the staging folder and waiting for it.
#pragma once

#include <windows.h>

// Results of RunProcessAndWait; the worker adds its own to the same number space.
#define RUN_FAILED  0xF000u   // not started, no process handle, wait or exit code failed
#define RUN_TIMEOUT 0xF001u   // time-out elapsed or the cancel event came first

// Starts pszFile with pszParameters through the shell's "open" verb, hidden, with the staging
// folder g_szWorkDir as its working directory, and waits up to dwTimeoutMs (0: no wait) for it
// or for hCancelEvent (may be NULL). *pdwExitCode is set to all ones on entry and receives the
// child's exit code only when the result is 0.
DWORD RunProcessAndWait(LPCWSTR pszFile, LPCWSTR pszParameters, HANDLE hCancelEvent, DWORD* pdwExitCode,
                        DWORD dwTimeoutMs, BOOL bTerminateOnTimeout);
