// The version pre-check: the staged SquirrowInfo answers through its exit code whether the
// installed firmware is the build that this package updates.
#include "version_precheck.h"

#include "process_runner.h"
#include "resource.h"
#include "staging_paths.h"

DWORD RunVersionPreCheck(BOOL bTouchpadNotListed)
{
    DWORD dwExitCode = 0;
    DWORD dwTimeoutMs = bTouchpadNotListed ? PRECHECK_NOT_LISTED_TIMEOUT_MS : PRECHECK_TIMEOUT_MS;
    DWORD dwRunResult = RunProcessAndWait(g_szInfoTool, PRECHECK_PARAMETERS, NULL, &dwExitCode, dwTimeoutMs, TRUE);
    return PreCheckOutcome(dwRunResult, dwExitCode, bTouchpadNotListed);
}
