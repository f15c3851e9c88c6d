// The touchpad vendor's driver stack, asked through its API library: is it installed, is its
// SMBus driver enabled, is the touchpad switched on? The library is loaded for this check only.
#include "checks.h"
#include "library_search.h"
#include "resource.h"
#include "velt_api.h"
#include "velt_create_call.h"

UINT CheckTouchpad(BOOL* pbTouchpadNotListed, CheckReading* pReading)
{
    *pbTouchpadNotListed = FALSE;

    // Only the copy that the vendor's installer put where shared libraries go (the system
    // folder, the Windows folder, PATH), by its full path: a user who starts us from a downloads
    // folder must not have a VeltCom.dll lying there, beside the program or in the current
    // folder, loaded into an updater that is about to flash firmware.
    CLibrary library(LoadInstalledLibrary(TOUCHPAD_LIBRARY_NAME));
    if (!library.IsValid()) {
        DWORD dwError = GetLastError();
        SetCheckReading(pReading, L"%ls not loaded (error %lu)", TOUCHPAD_LIBRARY_NAME, dwError);
        return OwnFailureOr(dwError, IDS_ERR_TOUCHPAD_NOT_FOUND);
    }
    return CheckTouchpadLibrary(library.Get(), pbTouchpadNotListed, pReading);
}

UINT CheckTouchpadLibrary(HMODULE hLibrary, BOOL* pbTouchpadNotListed, CheckReading* pReading)
{
    *pbTouchpadNotListed = FALSE;

    PFN_VeltCreateAPI pfnCreateApi = (PFN_VeltCreateAPI)(void*)GetProcAddress(hLibrary, VELT_CREATE_API_NAME);
    if (!pfnCreateApi) {
        SetCheckReading(pReading, L"%ls has no API export", TOUCHPAD_LIBRARY_NAME);
        return IDS_ERR_TOUCHPAD_NOT_FOUND;
    }

    VeltApi* pApi = NULL;
    if (CallVeltCreateApi(pfnCreateApi, &pApi) != 0 || !pApi) {
        SetCheckReading(pReading, L"%ls gave no API object", TOUCHPAD_LIBRARY_NAME);
        return IDS_ERR_TOUCHPAD_NOT_FOUND;
    }

    UINT uOutcome = 0;
    VeltDevice* pDevice = NULL;
    LONG lDevice = 0;
    LONG lValue = 0;

    if (pApi->FindDevice(VELT_CONNECTION_SMBUS, VELT_DEVICE_TOUCHPAD, &lDevice) == 0) {
        // The touchpad shows up on the vendor's raw SMBus connection only while the vendor's
        // SMBus driver is disabled.
        uOutcome = IDS_ERR_SMBUS_DRIVER_DISABLED;
        SetCheckReading(pReading, L"touchpad on the raw SMBus connection: SMBus driver disabled");
    } else if (pApi->FindDevice(VELT_CONNECTION_DEFAULT, VELT_DEVICE_TOUCHPAD, &lDevice) != 0) {
        // Not listed at all: the firmware ID tool will probably not find it either, so the
        // version pre-check gives it only a short time.
        *pbTouchpadNotListed = TRUE;
        SetCheckReading(pReading, L"SMBus driver enabled; no touchpad listed: not a refusal");
    } else if (pApi->CreateDevice(lDevice, &pDevice) != 0 || !pDevice) {
        pDevice = NULL;
        uOutcome = IDS_ERR_TOUCHPAD_DISABLED;
        SetCheckReading(pReading, L"SMBus driver enabled; touchpad listed, not opened");
    } else {
        pDevice->Select(lDevice);
        LONG lRead = pDevice->GetProperty(VELT_PROP_TOUCHPAD_DISABLED, &lValue);
        if (lRead != 0 || lValue == 1)
            uOutcome = IDS_ERR_TOUCHPAD_DISABLED;
        if (lRead != 0)
            SetCheckReading(pReading, L"SMBus driver enabled; touchpad state not read (error %ld)", lRead);
        else
            SetCheckReading(pReading, L"SMBus driver enabled; touchpad %ls (property %ld)",
                            lValue == 1 ? L"switched off" : L"switched on", lValue);
    }

    if (pDevice)
        pDevice->Release();
    pApi->Release();
    return uOutcome;
}
