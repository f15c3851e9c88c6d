// The version pre-check: the staged SquirrowInfo answers through its exit code whether the
// installed firmware is the build that this package updates.
#include "version_precheck.h"

#include "process_runner.h"
#include "resource.h"
#include "staging_paths.h"

DWORD PreCheckOutcome(DWORD dwRunResult, DWORD dwExitCode, BOOL bTouchpadNotListed)
{
    // With no touchpad listed the tool may hang looking for one; the runner has ended it,
    // and that counts as the tool's own "no device" answer.
    if (bTouchpadNotListed && dwRunResult == RUN_TIMEOUT)
        dwExitCode = (DWORD)SI_EXIT_NO_DEVICE;
    else if (dwRunResult != 0)
        return IDS_ERR_LAUNCH_FAILED;

    if (dwExitCode == (DWORD)SI_EXIT_SAME || dwExitCode == (DWORD)SI_EXIT_NO_DEVICE)
        return 0;
    return IDS_INFO_UPDATE_NOT_NEEDED;
}

DWORD RunVersionPreCheck(BOOL bTouchpadNotListed)
{
    DWORD dwExitCode = 0;
    DWORD dwTimeoutMs = bTouchpadNotListed ? PRECHECK_NOT_LISTED_TIMEOUT_MS : PRECHECK_TIMEOUT_MS;
    DWORD dwRunResult = RunProcessAndWait(g_szInfoTool, PRECHECK_PARAMETERS, NULL, &dwExitCode, dwTimeoutMs, TRUE);
    return PreCheckOutcome(dwRunResult, dwExitCode, bTouchpadNotListed);
}
