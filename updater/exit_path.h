// The end of every run: a restart of Windows, or the outcome's message.
#pragma once

#include <windows.h>

#define RESTART_PARAMETERS L"/C shutdown /r /f /t 0"

// How long the exit path gives a reflash tool of this run that still runs: as long again as
// the worker would have waited for it in all. A tool still running after that is taken to hang.
#define FLASH_END_WAIT_MS 600000u

// Starts the command interpreter from the system folder with the restart command and does
// not wait for it. Returns the runner's result (RUN_TIMEOUT when the interpreter was started).
DWORD StartRestart();

// The exit path's deletion of the staged files and removal of the staging folder
// (DeleteStagedFiles, RemoveStagingFolder), for a run whose reflash tool may outlive the
// window: waits up to dwWaitMs for a tool that still runs (g_hReflashProcess), then deletes the
// staged files and the folder. If the tool still runs, they stay for their delete-at-restart registrations
// rather than being pulled from under it; the held files are let go either way.
void RemoveStagedPayload(DWORD dwWaitMs);

// With g_bReboot set: starts the restart, unless a reflash tool of this run still runs, and
// shows nothing. Otherwise shows the message dwOutcome of the string table (if non-zero and
// loadable) in a topmost box captioned with g_szTitle, and returns once the user has pressed OK.
void RestartOrShowOutcome(DWORD dwOutcome);
