// The end of every run: a restart of Windows, or the outcome's message.
#pragma once

#include <windows.h>

#define RESTART_PARAMETERS L"/C shutdown /r /f /t 0"

// Starts the command interpreter from the system folder with the restart command and does
// not wait for it. Returns the runner's result (RUN_TIMEOUT when the interpreter was started).
DWORD StartRestart();

// With g_bReboot set: starts the restart and shows nothing. Otherwise shows the message
// dwOutcome of the string table (if non-zero and loadable) in a topmost box captioned with
// g_szTitle, and returns once the user has pressed OK.
void RestartOrShowOutcome(DWORD dwOutcome);
