// The vendor's API object, made by the in-process server that the class's registration names.
#pragma once

#include <windows.h>

#include "velt_api.h"

// Reads the server that CLSID_VeltApi is registered to (InprocServer32 of the class, in the
// registry view of this process's processor), loads it by that full path and asks its class
// object for the API object. A registration that holds no full path (a bare file name, a
// relative path) is refused with REGDB_E_CLASSNOTREG: the loader would look for such a name in
// the program's and the current folder, where a download may have put a library of that name.
// On success *ppApi holds the object and *phServer the server, which the caller frees with
// FreeVeltServer once every object from it has been released.
HRESULT CreateVeltApiObject(VeltApi** ppApi, HMODULE* phServer);
void FreeVeltServer(HMODULE hServer);

// The registered server's path as written in the registration, with environment variables
// expanded and surrounding quotes removed, into pszPath (MAX_PATH characters). FALSE when the
// class is not registered or the value does not fit.
BOOL ReadVeltServerPath(LPWSTR pszPath);
