// The touchpad vendor's API library VeltCom.dll as we declare it. SquirrowInfo's object comes
// from the registered server and needs Initialize; VeltCreateAPI's (tapverk) does not.
// The slot order of both interfaces is fixed by the vendor's binary: never reorder, insert or
// remove a method (the substitute shares this header, so no test of ours would see it). The
// Reserved* methods only hold the slots of operations we do not use; never call them.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "build_settings.h"

// Class id of the vendor's API object and the ids of its two interfaces (build settings).
static const CLSID CLSID_VeltApi = BUILD_VELT_CLSID_INIT;
static const IID IID_VeltApi = BUILD_VELT_IID_API_INIT;
static const IID IID_VeltDevice = BUILD_VELT_IID_DEVICE_INIT;

// Property ids for VeltDevice::GetProperty.
#define VELT_PROP_FIRMWARE_BUILD    ((LONG)0x010000E3)
#define VELT_PROP_TOUCHPAD_DISABLED ((LONG)0x10000171)

// Device searches: connection type 0 with device type 0 lists every device; connection type 0
// with device type 2 finds the touchpad; connection type 2 with device type 2 finds a touchpad
// only when the vendor's SMBus driver is disabled.
#define VELT_CONNECTION_DEFAULT 0
#define VELT_CONNECTION_SMBUS   2
#define VELT_DEVICE_ANY         0
#define VELT_DEVICE_TOUCHPAD    2

// Handle to preset before the first search of an enumeration of every device.
#define VELT_HANDLE_FIRST ((LONG)-1)

struct VeltDevice;

// The API object. Slots 0-2 are IUnknown.
struct VeltApi : public IUnknown
{
    // Slot 3: negative = failure.
    virtual LONG STDMETHODCALLTYPE Initialize() = 0;
    // Slot 4: 0 = a device was found and its handle written to *plHandle; non-zero = none left
    // (*plHandle untouched). The next search with the handle that the last one left yields the
    // next device.
    virtual LONG STDMETHODCALLTYPE FindDevice(LONG lConnectionType, LONG lDeviceType, LONG* plHandle) = 0;
    // Slot 5: 0 = *ppDevice holds a new device object (released by the caller).
    virtual LONG STDMETHODCALLTYPE CreateDevice(LONG lHandle, VeltDevice** ppDevice) = 0;
};

// The device object. Slots 0-2 are IUnknown.
struct VeltDevice : public IUnknown
{
    // Slot 3: *plValue goes in and comes back; 0 = the value was written.
    virtual LONG STDMETHODCALLTYPE GetProperty(LONG lPropertyId, LONG* plValue) = 0;
    // Slots 4-14: vendor operations this system never calls.
    virtual LONG STDMETHODCALLTYPE Reserved4() = 0;
    virtual LONG STDMETHODCALLTYPE Reserved5() = 0;
    virtual LONG STDMETHODCALLTYPE Reserved6() = 0;
    virtual LONG STDMETHODCALLTYPE Reserved7() = 0;
    virtual LONG STDMETHODCALLTYPE Reserved8() = 0;
    virtual LONG STDMETHODCALLTYPE Reserved9() = 0;
    virtual LONG STDMETHODCALLTYPE Reserved10() = 0;
    virtual LONG STDMETHODCALLTYPE Reserved11() = 0;
    virtual LONG STDMETHODCALLTYPE Reserved12() = 0;
    virtual LONG STDMETHODCALLTYPE Reserved13() = 0;
    virtual LONG STDMETHODCALLTYPE Reserved14() = 0;
    // Slot 15: makes the device with this handle the one the object talks to.
    virtual LONG STDMETHODCALLTYPE Select(LONG lHandle) = 0;
};

// The library's export "VeltCreateAPI": writes a new API object (no Initialize needed) to
// *ppApi, which the caller presets to NULL; 0 = success. The vendor names no calling
// convention for it; tapverk calls it through CallVeltCreateApi (updater/velt_create_call.h),
// which copes with cdecl as well.
#define VELT_CREATE_API_NAME "VeltCreateAPI"
typedef LONG (WINAPI* PFN_VeltCreateAPI)(VeltApi** ppApi);
