// The end of every run: a restart of Windows, or the outcome's message.
#pragma once

#include <windows.h>

// /D: no AutoRun command of the registry runs first (one that changes folder would move the
// search for "shutdown" away from the system folder).
#define RESTART_PARAMETERS L"/D /C shutdown /r /f /t 0"

// How long the exit path waits for the command interpreter's own end, to see a failure it
// reports (a policy that disables it, a shutdown that refuses). A restart is not held up by the
// wait: shutdown has asked Windows for it before the interpreter ends, and the forced restart
// ends this process, which has no window left, wherever it waits.
#define RESTART_CHECK_MS 20000u

// How long a reflash tool of this run that still runs is waited for, once the window has been
// closed or a pressed OK waits for it: as long again as the worker would have waited for it in
// all. A tool still running after that is taken to hang.
#define FLASH_END_WAIT_MS 600000u

// The wait for the tool's end that the program uses: FLASH_END_WAIT_MS in the shipped program
// (flash_end_wait.cpp). It is chosen at link time, so that a test build can link a short one.
extern const DWORD g_dwFlashEndWaitMs;

// What StartRestart did.
#define RESTART_STARTED 0   // the interpreter ran the restart command, or still runs after the check
#define RESTART_FAILED  1   // it could not be named or started, or it ended with a failure

// Starts the command interpreter from the system folder, in the system folder as its working
// folder, with the restart command, and waits up to RESTART_CHECK_MS for it to end: an exit
// code other than 0 is a failure. An interpreter that still runs then is left running and
// counts as started. Returns RESTART_*.
DWORD StartRestart();

// Removes a quit message that waits in this thread's queue (the window's end leaves one when
// its loop did not take it), which would end the next message box at once.
void DiscardQuitMessage();

// The exit path's removal of the staged payload, for a run whose reflash tool may outlive the
// window: waits up to dwWaitMs for the tool (g_ReflashProcess). Nothing is ever pulled from
// under a tool that still runs (StagedFilesStayWhileTheReflashToolRunsAndGoOnceItHasEnded): its
// files stay for their deletions at restart or a later run; the held files are let go either way.
void RemoveStagedPayload(DWORD dwWaitMs);

// With g_bReboot set: starts the restart, unless a reflash tool of this run still runs; one that
// cannot be started shows IDS_INFO_RESTART_NEEDED. Otherwise shows message dwOutcome (if
// non-zero and loadable) in a topmost box and returns once the user has pressed OK.
void RestartOrShowOutcome(DWORD dwOutcome);
