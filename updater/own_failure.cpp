// Telling our own failures from the machine's: a check must not blame the notebook for memory
// that our process could not get.
#include "checks.h"
#include "resource.h"

BOOL IsOwnFailure(DWORD dwError)
{
    switch (dwError) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_INTERNAL_ERROR:  // the channel's random source could not be seeded
        return TRUE;
    default:
        return FALSE;
    }
}

UINT OwnFailureOr(DWORD dwError, UINT uOutcome)
{
    return IsOwnFailure(dwError) ? IDS_ERR_LAUNCH_FAILED : uOutcome;
}
