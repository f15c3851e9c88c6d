// The one owner template: every handle and block our code must give back is held by a
// COwner<Traits>, so no exit of a function can forget one.
// Releasing must never disturb the thread's last-error value: a function sets the value its
// caller is to see and returns, and its owners release after that.
#pragma once

#include <windows.h>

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

// A kernel handle of our own (not one that comes through the seam): calls report failure with
// NULL or INVALID_HANDLE_VALUE, depending on the call.
struct KernelHandleTraits {
    typedef HANDLE Type;
    static Type Invalid() { return NULL; }
    static BOOL IsValid(Type h) { return h != NULL && h != INVALID_HANDLE_VALUE; }
    static void Release(Type h) { CloseHandle(h); }
};
typedef COwner<KernelHandleTraits> CHandle;

// A block of the process heap.
struct ProcessHeapTraits {
    typedef void* Type;
    static Type Invalid() { return NULL; }
    static BOOL IsValid(Type p) { return p != NULL; }
    static void Release(Type p) { HeapFree(GetProcessHeap(), 0, p); }
};
typedef COwner<ProcessHeapTraits> CProcessHeapBlock;

