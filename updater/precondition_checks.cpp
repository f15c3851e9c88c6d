// The run's precondition checks, in their fixed order: the first check that fails decides the
// run's outcome and no later check runs.
#include "checks.h"

UINT RunPreconditionChecks(MiscCommon::CMiscCommon& misc, BOOL* pbTouchpadNotListed)
{
    UINT uOutcome;
    *pbTouchpadNotListed = FALSE;
    if ((uOutcome = CheckDriverAccess(misc)) != 0)
        return uOutcome;
    if ((uOutcome = CheckModel(misc)) != 0)
        return uOutcome;
    if ((uOutcome = CheckOsVersion()) != 0)
        return uOutcome;
    if ((uOutcome = CheckElevation()) != 0)
        return uOutcome;
    if ((uOutcome = CheckFlatPadSetting(misc)) != 0)
        return uOutcome;
    if ((uOutcome = CheckTouchpad(pbTouchpadNotListed)) != 0)
        return uOutcome;
    if ((uOutcome = CheckBattery(misc)) != 0)
        return uOutcome;
    return CheckAcPower();
}
