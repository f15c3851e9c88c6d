// How the firmware ID tool's answer to the version pre-check decides the run.
#include "process_runner.h"
#include "resource.h"
#include "version_precheck.h"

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
