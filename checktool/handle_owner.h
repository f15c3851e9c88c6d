// Owns one kernel handle and closes it when it goes out of scope.
#pragma once

#include <windows.h>

class CHandleOwner
{
public:
    explicit CHandleOwner(HANDLE h) : _h(h) {}
    ~CHandleOwner()
    {
        if (_h != NULL && _h != INVALID_HANDLE_VALUE)
            CloseHandle(_h);
    }
    HANDLE Get() const { return _h; }
    // Hands the handle over; the owner is empty afterwards.
    HANDLE Release()
    {
        HANDLE h = _h;
        _h = NULL;
        return h;
    }

private:
    CHandleOwner(const CHandleOwner&);
    CHandleOwner& operator=(const CHandleOwner&);

    HANDLE _h;
};
