// The checks that ask the maker's system interface driver: is it there and does it accept our
// session, which model is this, is the touchpad enabled in the setup utility, is a battery
// fitted? All go through the run's one driver channel object.
#include <string.h>

#include "checks.h"
#include "misc_common.h"
#include "resource.h"

using MiscCommon::CMiscCommon;

UINT CheckDriverAccess(CMiscCommon& misc)
{
    if (misc.OpenDriver() != 0)
        return IDS_ERR_DRIVER_ACCESS;
    // Drivers older than 1.0.8 know no session; they are turned away by the model check,
    // whose request the channel refuses for them.
    if (!misc.IsDriverTooOld() && misc._Initialize() != 0)
        return IDS_ERR_DRIVER_ACCESS;
    return 0;
}

UINT CheckModel(CMiscCommon& misc)
{
    BYTE abModel[MODEL_BUFFER_SIZE];
    ZeroMemory(abModel, sizeof(abModel));
    DWORD cbModel = sizeof(abModel);
    if (misc.GetModelNumber(abModel, &cbModel) != 0)
        return IDS_ERR_UNSUPPORTED_MODEL;

    // The buffer is one byte longer than the longest model number, so it is terminated.
    const char* pszModel = (const char*)abModel;
    if (strncmp(pszModel, SUPPORTED_MODEL_1, MODEL_CODE_LENGTH) == 0 ||
        strncmp(pszModel, SUPPORTED_MODEL_2, MODEL_CODE_LENGTH) == 0)
        return 0;
    return IDS_ERR_UNSUPPORTED_MODEL;
}

UINT CheckFlatPadSetting(CMiscCommon& misc)
{
    BYTE bStatus = 0;
    WORD wSetting = 0, wValue2 = 0, wValue3 = 0, wValue4 = 0;
    WORD cbExtra = 0;
    if (misc.GetFlatPadSetting(&bStatus, &wSetting, &wValue2, &wValue3, &wValue4, &cbExtra) != 0)
        return 0;  // a driver that cannot tell us must not stop an otherwise sound update
    if (bStatus == 0 && (wSetting & 0x0003) == 0)
        return IDS_ERR_FLATPAD_DISABLED;
    return 0;
}

UINT CheckBattery(CMiscCommon& misc)
{
    for (WORD wIndex = 0; wIndex < 2; wIndex++) {
        BYTE abPacket[BATTERY_QUERY_SIZE];
        MiscCommon::BuildBatteryQuery(abPacket, wIndex);
        if (misc.IsDriverTooOld())
            continue;
        // The reply's status byte overwrites the function code: 0 means this battery is there.
        if (misc.CallMiscFunction(abPacket, sizeof(abPacket)) == 0 && abPacket[0] == MISC_STATUS_SUCCESS)
            return 0;
    }
    return IDS_ERR_NO_BATTERY;
}
