// The owners of what the channel must give back: the traits of COwner (owner.h) for what comes
// through the seam, which goes back through it (outside.h), the heap blocks that may hold key
// material, and the driver's session. Like COwner, each keeps the thread's last-error value.
#pragma once

#include <windows.h>
#include <setupapi.h>

#include "key_heap.h"
#include "owner.h"
#include "misc_common.h"
#include "outside.h"
#include "wipe_bytes.h"

namespace MiscCommon {

using ::COwner;

struct DeviceInfoSetTraits {
    typedef HDEVINFO Type;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static BOOL IsValid(Type h) { return h != INVALID_HANDLE_VALUE && h != NULL; }
    static void Release(Type h) { Outside::SetupDiDestroyDeviceInfoList(h); }
};

// SetupDiOpenDevRegKey reports failure with INVALID_HANDLE_VALUE, other calls with NULL.
struct DeviceRegKeyTraits {
    typedef HKEY Type;
    static Type Invalid() { return (HKEY)INVALID_HANDLE_VALUE; }
    static BOOL IsValid(Type h) { return h != (HKEY)INVALID_HANDLE_VALUE && h != NULL; }
    static void Release(Type h) { Outside::RegCloseKey(h); }
};

// The device information set of the driver's interface class.
typedef COwner<DeviceInfoSetTraits> CDeviceInfoSet;
// A registry key opened through the seam.
typedef COwner<DeviceRegKeyTraits> CDeviceRegKey;

// A block of the process heap, seen as T. bWipe: the block holds key material (a cipher
// context, a key schedule's inputs); it comes from KeyBlockAlloc and is wiped before it goes
// back through KeyBlockFree (key_heap.h). Not a COwner: wiping needs the block's size as well.
template <class T, BOOL bWipe>
class CHeapBlockOf {
public:
    CHeapBlockOf() : _p(NULL), _cb(0) {}
    ~CHeapBlockOf() { Reset(); }

    // A new block of cb bytes (HEAP_ZERO_MEMORY or 0); whatever the owner held is released
    // first. FALSE when the heap has no room.
    BOOL Allocate(SIZE_T cb, DWORD dwFlags)
    {
        Reset();
        _p = (T*)(bWipe ? KeyBlockAlloc(cb, dwFlags) : HeapAlloc(GetProcessHeap(), dwFlags, cb));
        _cb = _p ? cb : 0;
        return _p != NULL;
    }

    // Takes a block of cb bytes that the process heap gave elsewhere (for a wiping owner: a block
    // that another wiping owner handed on with Detach); whatever the owner held is released first.
    void Attach(T* p, SIZE_T cb)
    {
        Reset();
        _p = p;
        _cb = p ? cb : 0;
    }

    T* Get() const { return _p; }
    T* operator->() const { return _p; }

    T* Detach()
    {
        T* p = _p;
        _p = NULL;
        _cb = 0;
        return p;
    }

    void Reset()
    {
        if (!_p)
            return;
        DWORD dwError = GetLastError();
        if (bWipe) {
            WipeBytes(_p, _cb);
            KeyBlockFree(_p, _cb);
        } else {
            HeapFree(GetProcessHeap(), 0, _p);
        }
        SetLastError(dwError);
        _p = NULL;
        _cb = 0;
    }

private:
    CHeapBlockOf(const CHeapBlockOf&);
    CHeapBlockOf& operator=(const CHeapBlockOf&);

    T* _p;
    SIZE_T _cb;
};

template <class T>
class CHeapBlock : public CHeapBlockOf<T, FALSE> {};

template <class T>
class CWipedHeapBlock : public CHeapBlockOf<T, TRUE> {};

// The cipher context of a session being set up: wiped and freed unless handed to the channel.
class CCipherContext : public CWipedHeapBlock<BlowfishContext> {};

// The device interface's detail record (its path), as SetupDiGetDeviceInterfaceDetailW fills it.
class CInterfaceDetail : public CHeapBlock<SP_DEVICE_INTERFACE_DETAIL_DATA_W> {};

// A session the driver has assigned: ended at the driver (IOCTL_MISC_END_SESSION) unless handed
// on to the channel. The device must still be open when the owner releases. Not a COwner: the
// release needs the device as well as the session.
class CDriverSession {
public:
    CDriverSession(HANDLE hDevice, DWORD dwSessionId) : _hDevice(hDevice), _dwSessionId(dwSessionId), _bHeld(TRUE)
    {
    }
    ~CDriverSession()
    {
        if (!_bHeld)
            return;
        DWORD dwError = GetLastError();
        EndDriverSession(_hDevice, _dwSessionId);
        SetLastError(dwError);
    }

    DWORD Detach()
    {
        _bHeld = FALSE;
        return _dwSessionId;
    }

private:
    CDriverSession(const CDriverSession&);
    CDriverSession& operator=(const CDriverSession&);

    HANDLE _hDevice;
    DWORD _dwSessionId;
    BOOL _bHeld;
};

}  // namespace MiscCommon
