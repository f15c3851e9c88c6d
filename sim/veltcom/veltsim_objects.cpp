/*
 * Answers the vendor's API from the scenario's values instead of from hardware, and logs the calls
 * that tests may want to follow. CreateApi makes the API object; its FindDevice yields a handle,
 * CreateDevice turns that handle into a device object, and GetProperty on it reads that device's
 * values. A handle is the device's index plus one throughout. Both classes count their living
 * objects in g_cObjects, and Initialize counts its threads in g_cThreads; the module's unload
 * checks read both.
 */
#include "veltsim_objects.h"

#include <new>

#include "veltsim_scenario.h"

namespace VeltSim {

volatile LONG g_cObjects = 0;
// Not lowered once a thread has started, so from then on DllCanUnloadNow answers S_FALSE.
volatile LONG g_cThreads = 0;

// With two devices, handles 1 and 2 pass while 0 and 3 fail; with none, no handle passes.
static BOOL IsValidHandle(LONG lHandle)
{
    return lHandle >= 1 && lHandle <= DeviceCount();
}

class CSimDevice final : public VeltDevice
{
public:
    // The count starts at 1 for the caller of CreateDevice, which hands the pointer on without
    // another AddRef.
    explicit CSimDevice(LONG lHandle) : _cRef(1), _lHandle(lHandle) { InterlockedIncrement(&g_cObjects); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == NULL)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_VeltDevice)) {
            *ppv = static_cast<VeltDevice*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&_cRef); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG cRef = InterlockedDecrement(&_cRef);
        if (cRef == 0) {
            // Logged before the delete, as _lHandle goes with the object; the return below uses
            // the local count for the same reason.
            Log("ReleaseDevice %ld", _lHandle);
            delete this;
        }
        return (ULONG)cRef;
    }

    LONG STDMETHODCALLTYPE GetProperty(LONG lPropertyId, LONG* plValue) override
    {
        if (plValue == NULL)
            return E_POINTER;
        // The same variable carries the question in and the answer out, so the input is saved for
        // the log before ReadProperty can overwrite it.
        LONG lIn = *plValue;
        LONG lResult = ReadProperty(lPropertyId, plValue);
        Log("GetProperty %ld 0x%08lX %ld -> %ld %ld", _lHandle, (unsigned long)lPropertyId, lIn, lResult, *plValue);
        return lResult;
    }

    LONG STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }

    LONG STDMETHODCALLTYPE Select(LONG lHandle) override
    {
        // Logs this object's own handle, then the requested one; nothing is selected, and any
        // handle succeeds.
        Log("Select %ld %ld", _lHandle, lHandle);
        return 0;
    }

private:
    ~CSimDevice() { InterlockedDecrement(&g_cObjects); }

    // Writes *plValue only on success; after a failure the caller still finds its own input there.
    LONG ReadProperty(LONG lPropertyId, LONG* plValue)
    {
        int iDevice = (int)_lHandle - 1;
        if (lPropertyId == VELT_PROP_FIRMWARE_BUILD) {
            // The value that goes in picks what comes back: 2 asks the probe question, anything
            // else the raw build.
            if (*plValue == 2) {
                // Without a probe value in the scenario the answer is 2, equal to the input, so
                // only the result shows that the call worked.
                if (DeviceValue(iDevice, L"probe_fails", 0) != 0)
                    return E_FAIL;
                *plValue = DeviceValue(iDevice, L"probe", 2);
                return 0;
            }
            if (DeviceValue(iDevice, L"build_fails", 0) != 0)
                return E_FAIL;
            *plValue = DeviceValue(iDevice, L"build", 0);
            return 0;
        }
        if (lPropertyId == VELT_PROP_TOUCHPAD_DISABLED) {
            if (DeviceValue(iDevice, L"disabled_fails", 0) != 0)
                return E_FAIL;
            *plValue = DeviceValue(iDevice, L"disabled", 0);
            return 0;
        }
        return E_INVALIDARG;
    }

    volatile LONG _cRef;
    LONG _lHandle;
};

// Never returns, so its code must stay mapped until the process ends.
DWORD WINAPI WatchThread(LPVOID)
{
    for (;;)
        Sleep(1000);
}

class CSimApi final : public VeltApi
{
public:
    CSimApi() : _cRef(1) { InterlockedIncrement(&g_cObjects); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == NULL)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_VeltApi)) {
            *ppv = static_cast<VeltApi*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&_cRef); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG cRef = InterlockedDecrement(&_cRef);
        if (cRef == 0) {
            Log("ReleaseApi");
            delete this;
        }
        return (ULONG)cRef;
    }

    LONG STDMETHODCALLTYPE Initialize() override
    {
        LONG lResult = ApiValue(L"init_result", 0);
        // The thread below depends on init_thread alone: it starts even when init_result is a
        // failure, and once more for each further call.
        Log("Initialize %ld", lResult);
        // A server that watches its devices from a thread of its own, which runs until the
        // process ends: its code must stay loaded.
        if (ApiValue(L"init_thread", 0) != 0) {
            // Counted before the thread exists, so that an unload check cannot meet a running
            // thread that is not yet counted; a failed start takes the count back. Closing the
            // handle does not stop the thread.
            InterlockedIncrement(&g_cThreads);
            HANDLE hThread = CreateThread(NULL, 0, WatchThread, NULL, 0, NULL);
            if (hThread != NULL)
                CloseHandle(hThread);
            else
                InterlockedDecrement(&g_cThreads);
        }
        return lResult;
    }

    LONG STDMETHODCALLTYPE FindDevice(LONG lConnectionType, LONG lDeviceType, LONG* plHandle) override
    {
        if (plHandle == NULL)
            return E_POINTER;
        LONG lIn = *plHandle;
        LONG lResult = 1;
        if (ApiValue(L"find_fails", 0) == 0) {
            // The last handle found is also the index of the next device, so passing it back
            // continues the search. With touchpads at indexes 0 and 2 of three devices, a touchpad
            // search from 0 gives handle 1, from 1 gives 3, and from 3 returns 1 with the handle
            // left at 3.
            int cDevices = DeviceCount();
            // Handles count from 1, so a search from -1 or 0 starts at the first device.
            for (int iDevice = (lIn < 0 ? 0 : (int)lIn); iDevice < cDevices; ++iDevice) {
                if (Matches(iDevice, lConnectionType, lDeviceType)) {
                    *plHandle = (LONG)iDevice + 1;
                    lResult = 0;
                    break;
                }
            }
        }
        Log("FindDevice %ld %ld %ld -> %ld %ld", lConnectionType, lDeviceType, lIn, lResult, *plHandle);
        return lResult;
    }

    LONG STDMETHODCALLTYPE CreateDevice(LONG lHandle, VeltDevice** ppDevice) override
    {
        if (ppDevice == NULL)
            return E_POINTER;
        // On any failure *ppDevice is left untouched, so the caller must go by the result and not
        // by the pointer.
        LONG lResult = E_FAIL;
        if (IsValidHandle(lHandle) && DeviceValue((int)lHandle - 1, L"create_fails", 0) == 0) {
            CSimDevice* pDevice = new (std::nothrow) CSimDevice(lHandle);
            if (pDevice != NULL) {
                *ppDevice = pDevice;
                lResult = 0;
            } else {
                lResult = E_OUTOFMEMORY;
            }
        }
        Log("CreateDevice %ld -> %ld", lHandle, lResult);
        return lResult;
    }

private:
    ~CSimApi() { InterlockedDecrement(&g_cObjects); }

    // Both conditions must hold. A device counts as a touchpad unless the scenario says otherwise,
    // but is on SMBus only if it says so; connection or device types other than those named here
    // match nothing.
    static BOOL Matches(int iDevice, LONG lConnectionType, LONG lDeviceType)
    {
        BOOL bConnection = lConnectionType == VELT_CONNECTION_DEFAULT ||
                           (lConnectionType == VELT_CONNECTION_SMBUS && DeviceValue(iDevice, L"smbus", 0) != 0);
        BOOL bType = lDeviceType == VELT_DEVICE_ANY ||
                     (lDeviceType == VELT_DEVICE_TOUCHPAD && DeviceValue(iDevice, L"touchpad", 1) != 0);
        return bConnection && bType;
    }

    volatile LONG _cRef;
};

// Needs a non-null ppApi, which is NULL after a failure. On success the caller owns the one
// reference: the class factory releases it after its QueryInterface, while VeltCreateAPI passes it
// on. pszHow only marks the log line with the way in.
HRESULT CreateApi(LPCSTR pszHow, VeltApi** ppApi)
{
    *ppApi = NULL;
    HRESULT hr = S_OK;
    if (ApiValue(L"create_fails", 0) != 0) {
        hr = E_FAIL;
    } else {
        *ppApi = new (std::nothrow) CSimApi();
        if (*ppApi == NULL)
            hr = E_OUTOFMEMORY;
    }
    Log("CreateApi %s %ld", pszHow, (long)hr);
    return hr;
}

}  // namespace VeltSim
