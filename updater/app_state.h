// Process-wide state of one tapverk run that more than one subsystem touches.
#pragma once

#include <windows.h>

#include "process_runner.h"

#define TITLE_CCH 260

// Held for the whole run: a second copy in this session (local) or in another user's session
// (global) finds them and does not start.
#define RUN_LOCAL_MUTEX_NAME  L"Orvikel_Quillmore_20160204_Mutex"
#define RUN_GLOBAL_MUTEX_NAME L"Global\\Orvikel_Quillmore_20160204_Mutex"

extern HINSTANCE g_hInstance;        // the program's instance; the window reads it for its controls
extern WCHAR g_szTitle[TITLE_CCH];   // string 132: window title and message box caption
extern BOOL g_bReboot;               // set by the main window when the user chose a restart
extern int g_nExitCode;              // the main window's quit code: a message id or 0

// The reflash tool of this run once the worker has stopped waiting for it while it may still
// be writing the touchpad; empty when there is none or it has been seen to end. Nothing may
// restart Windows or take the staged files from under the tool while it runs.
extern CChildProcess g_ReflashProcess;
