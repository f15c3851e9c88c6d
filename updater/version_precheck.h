// The run's version pre-check: does the touchpad still run the one firmware build this
// package replaces?
#pragma once

#include <windows.h>

#include "build_settings.h"
#include "squirrow_exit_codes.h"

// The firmware ID tool's compare list: the one build that this package replaces.
#define PRECHECK_COMPARE_LIST         BUILD_WIDE(BUILD_TEXT(BUILD_OLD_SQUIRROW_ID))
#define PRECHECK_PARAMETERS           L"/I " PRECHECK_COMPARE_LIST
#define PRECHECK_TIMEOUT_MS           600000u
#define PRECHECK_NOT_LISTED_TIMEOUT_MS 2000u

// What a run of the firmware ID tool means for the run: 0 to go on to the window,
// IDS_ERR_LAUNCH_FAILED or IDS_INFO_UPDATE_NOT_NEEDED to end it. dwRunResult is the runner's
// (RUN_TIMEOUT, RUN_FAILED or 0). Part of tapverk_checks, so that a report of the checks
// decides the same way.
DWORD PreCheckOutcome(DWORD dwRunResult, DWORD dwExitCode, BOOL bTouchpadNotListed);

class CChildProcess;

// How long the pre-check waits for the tool: two seconds when the touchpad checks found no
// listed touchpad, else ten minutes.
DWORD PreCheckTimeoutMs(BOOL bTouchpadNotListed);

// The pre-check's run of the staged firmware ID tool (g_szInfoTool): its command line, its
// time-out, ended when it outlasts that. Returns the runner's result;
// *pdwExitCode receives the tool's exit code when that is 0. A tool not seen to end goes to
// *pStillRunning when one is given, so that its end can be waited for.
DWORD RunPreCheckTool(BOOL bTouchpadNotListed, DWORD* pdwExitCode, CChildProcess* pStillRunning);

// Runs the staged firmware ID tool (g_szInfoTool) and returns the outcome above. When the
// touchpad checks found no listed touchpad, the tool gets two seconds instead of ten minutes.
DWORD RunVersionPreCheck(BOOL bTouchpadNotListed);
