// Small owners of our own for what the channel must give back: each releases its handle, block
// or session when it goes out of scope, so no exit of a function can forget one. Construction
// cannot fail and throws nothing; an owner that holds nothing releases nothing. Detach hands the
// value on (to a member, to a caller), after which the owner forgets it.
//
// Releasing never disturbs the thread's last-error value: a function sets the value its caller
// is to see and returns, and its owners release after that.
//
// Handles that come through the seam (outside.h) go back through it.
#pragma once

#include <windows.h>
#include <setupapi.h>

#include "key_heap.h"
#include "misc_common.h"
#include "outside.h"
#include "wipe_bytes.h"

namespace MiscCommon {

// COwner<Traits>: one value of Traits::Type; Traits::IsValid says whether it holds something,
// Traits::Release gives it back, Traits::Invalid() is the value of an empty owner.
template <class Traits>
class COwner {
public:
    typedef typename Traits::Type Type;

    COwner() : _value(Traits::Invalid()) {}
    explicit COwner(Type value) : _value(value) {}
    ~COwner() { Reset(Traits::Invalid()); }

    Type Get() const { return _value; }
    BOOL IsValid() const { return Traits::IsValid(_value); }

    Type Detach()
    {
        Type value = _value;
        _value = Traits::Invalid();
        return value;
    }

    void Reset(Type value)
    {
        if (Traits::IsValid(_value)) {
            DWORD dwError = GetLastError();
            Traits::Release(_value);
            SetLastError(dwError);
        }
        _value = value;
    }

private:
    COwner(const COwner&);
    COwner& operator=(const COwner&);

    Type _value;
};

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

// A file or folder handle of our own (CreateFileW, ReOpenFile), not one that came through the
// seam.
struct FileHandleTraits {
    typedef HANDLE Type;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static BOOL IsValid(Type h) { return h != INVALID_HANDLE_VALUE && h != NULL; }
    static void Release(Type h) { ::CloseHandle(h); }
};

// The device information set of the driver's interface class.
typedef COwner<DeviceInfoSetTraits> CDeviceInfoSet;
// A registry key opened through the seam.
typedef COwner<DeviceRegKeyTraits> CDeviceRegKey;
// An open file or folder.
typedef COwner<FileHandleTraits> CFileHandle;

// A block of the process heap, seen as T. bWipe: the block holds key material (a cipher
// context, a key schedule's inputs); it comes from KeyBlockAlloc and is wiped before it goes
// back through KeyBlockFree (key_heap.h).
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
// on to the channel. The device must still be open when the owner releases.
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
