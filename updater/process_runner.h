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

// RunProcessAndWait for a child that must not be lost sight of: when the call returns without
// having seen the child end (cancelled, timed out, or the wait failed), its process handle goes
// to *phStillRunning instead of being closed, and the caller owns it. NULL there otherwise.
DWORD RunProcessAndWaitEx(LPCWSTR pszFile, LPCWSTR pszParameters, HANDLE hCancelEvent, DWORD* pdwExitCode,
                          DWORD dwTimeoutMs, BOOL bTerminateOnTimeout, HANDLE* phStillRunning);

// Waits up to dwTimeoutMs for the child *phProcess kept by RunProcessAndWaitEx. TRUE when no
// such child runs any more: there was none, or it has ended, and then its handle is closed and
// *phProcess is NULL. FALSE while it still runs (or cannot be told to have ended).
BOOL WaitForChildEnd(HANDLE* phProcess, DWORD dwTimeoutMs);
