// The checks that ask the maker's system interface driver: is it there and does it accept our
// session, which model is this, is the touchpad enabled in the setup utility, is a battery
// fitted? All go through the run's one driver channel object.
#include <string.h>

#include "checks.h"
#include "misc_common.h"
#include "resource.h"

using MiscCommon::CMiscCommon;

// The channel keeps the last error of what failed; cleared first, a stale one cannot pass for
// it. Each check reads it at once after the call.
UINT CheckDriverAccess(CMiscCommon& misc, CheckReading* pReading)
{
    SetLastError(ERROR_SUCCESS);
    int nResult = misc.OpenDriver();
    if (nResult != 0) {
        DWORD dwError = GetLastError();
        SetCheckReading(pReading, L"driver not opened (error %d, Windows error %lu)", nResult, dwError);
        return OwnFailureOr(dwError, IDS_ERR_DRIVER_ACCESS);
    }
    // Drivers older than 1.0.8 know no session; they are turned away by the model check,
    // whose request the channel refuses for them.
    if (misc.IsDriverTooOld()) {
        SetCheckReading(pReading, L"driver %ls, older than 1.0.8: no session", misc.GetDriverVersion());
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    if ((nResult = misc._Initialize()) != 0) {
        DWORD dwError = GetLastError();
        SetCheckReading(pReading, L"driver %ls, session refused (error %d, Windows error %lu)", misc.GetDriverVersion(),
                        nResult, dwError);
        return OwnFailureOr(dwError, IDS_ERR_DRIVER_ACCESS);
    }
    SetCheckReading(pReading, L"driver %ls, session up", misc.GetDriverVersion());
    return 0;
}

UINT CheckModel(CMiscCommon& misc, CheckReading* pReading)
{
    BYTE abModel[MODEL_BUFFER_SIZE];
    ZeroMemory(abModel, sizeof(abModel));
    DWORD cbModel = sizeof(abModel);
    SetLastError(ERROR_SUCCESS);
    int nResult = misc.GetModelNumber(abModel, &cbModel);
    if (nResult != 0) {
        DWORD dwError = GetLastError();
        SetCheckReading(pReading, L"model not read (error %d, Windows error %lu)", nResult, dwError);
        return OwnFailureOr(dwError, IDS_ERR_UNSUPPORTED_MODEL);
    }

    // The buffer is one byte longer than the longest model number, so it is terminated.
    const char* pszModel = (const char*)abModel;
    if (pReading != NULL) {
        // Shown as ASCII; anything else the driver returned shows as '?'.
        WCHAR szShown[MODEL_BUFFER_SIZE];
        int i = 0;
        for (; i < MODEL_BUFFER_SIZE - 1 && abModel[i] != 0; i++)
            szShown[i] = (abModel[i] >= 0x20 && abModel[i] < 0x7F) ? (WCHAR)abModel[i] : L'?';
        szShown[i] = L'\0';
        SetCheckReading(pReading, L"model \"%ls\"", szShown);
    }
    if (strncmp(pszModel, SUPPORTED_MODEL_1, MODEL_CODE_LENGTH) == 0 ||
        strncmp(pszModel, SUPPORTED_MODEL_2, MODEL_CODE_LENGTH) == 0)
        return 0;
    return IDS_ERR_UNSUPPORTED_MODEL;
}

UINT CheckFlatPadSetting(CMiscCommon& misc, CheckReading* pReading)
{
    BYTE bStatus = 0;
    WORD wSetting = 0, wValue2 = 0, wValue3 = 0, wValue4 = 0;
    WORD cbExtra = 0;
    SetLastError(ERROR_SUCCESS);
    int nResult = misc.GetFlatPadSetting(&bStatus, &wSetting, &wValue2, &wValue3, &wValue4, &cbExtra);
    if (nResult != 0) {
        DWORD dwError = GetLastError();
        if (IsOwnFailure(dwError)) {
            SetCheckReading(pReading, L"setting not read (error %d, Windows error %lu)", nResult, dwError);
            return OwnFailureOr(dwError, 0);
        }
        SetCheckReading(pReading, L"setting not read (error %d): not a refusal", nResult);
        return 0;  // a driver that cannot tell us must not stop an otherwise sound update
    }
    SetCheckReading(pReading, L"status %u, setting 0x%04X (%ls)", (UINT)bStatus, (UINT)wSetting,
                    bStatus != 0 ? L"no value" : (wSetting & 0x0003) == 0 ? L"disabled" : L"enabled");
    if (bStatus == 0 && (wSetting & 0x0003) == 0)
        return IDS_ERR_FLATPAD_DISABLED;
    return 0;
}

UINT CheckBattery(CMiscCommon& misc, CheckReading* pReading)
{
    if (misc.IsDriverTooOld())
        SetCheckReading(pReading, L"driver older than 1.0.8: no battery query");
    else
        SetCheckReading(pReading, L"no battery pack at index 0 or 1");
    for (WORD wIndex = 0; wIndex < 2; wIndex++) {
        BYTE abPacket[BATTERY_QUERY_SIZE];
        MiscCommon::BuildBatteryQuery(abPacket, wIndex);
        if (misc.IsDriverTooOld())
            continue;
        // The reply's status byte overwrites the function code: 0 means this battery is there.
        SetLastError(ERROR_SUCCESS);
        int nResult = misc.CallMiscFunction(abPacket, sizeof(abPacket));
        if (nResult == 0 && abPacket[0] == MISC_STATUS_SUCCESS) {
            SetCheckReading(pReading, L"battery pack at index %u", (UINT)wIndex);
            return 0;
        }
        // Memory we could not get says nothing about the battery.
        DWORD dwError = GetLastError();
        if (nResult != 0 && IsOwnFailure(dwError)) {
            SetCheckReading(pReading, L"battery query at index %u not made (Windows error %lu)", (UINT)wIndex, dwError);
            return IDS_ERR_LAUNCH_FAILED;
        }
    }
    return IDS_ERR_NO_BATTERY;
}
