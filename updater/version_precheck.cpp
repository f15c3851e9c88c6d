// The version pre-check: the staged SquirrowInfo answers through its exit code whether the
// installed firmware is the build that this package updates.
#include "version_precheck.h"

#include "process_runner.h"
#include "resource.h"
#include "staging_paths.h"

DWORD PreCheckTimeoutMs(BOOL bTouchpadNotListed)
{
    return bTouchpadNotListed ? PRECHECK_NOT_LISTED_TIMEOUT_MS : PRECHECK_TIMEOUT_MS;
}

DWORD RunPreCheckTool(BOOL bTouchpadNotListed, DWORD* pdwExitCode, CChildProcess* pStillRunning)
{
    RunOptions options(PreCheckTimeoutMs(bTouchpadNotListed), TRUE);
    options.pStillRunning = pStillRunning;
    return RunProcessWithOptions(g_szInfoTool, PRECHECK_PARAMETERS, options, pdwExitCode);
}

DWORD RunVersionPreCheck(BOOL bTouchpadNotListed)
{
    DWORD dwExitCode = 0;
    DWORD dwRunResult = RunPreCheckTool(bTouchpadNotListed, &dwExitCode, NULL);
    return PreCheckOutcome(dwRunResult, dwExitCode, bTouchpadNotListed);
}
